#include "tests/support/exif_blocks.h"

#include <cstring>

namespace fenmora::test_support {
namespace {

class Writer {
 public:
  explicit Writer(bool bigEndian) : bigEndian_(bigEndian) {}
  void U16(uint16_t v) {
    const uint8_t high = uint8_t(v >> 8), low = uint8_t(v);
    bytes.push_back(bigEndian_ ? high : low);
    bytes.push_back(bigEndian_ ? low : high);
  }
  void U32(uint32_t v) {
    if (bigEndian_) {
      U16(uint16_t(v >> 16));
      U16(uint16_t(v));
    } else {
      U16(uint16_t(v));
      U16(uint16_t(v >> 16));
    }
  }
  std::vector<uint8_t> bytes;

 private:
  bool bigEndian_;
};

}  // namespace

std::vector<uint8_t> MakeTiff(const TiffLayout& layout) {
  Writer w(layout.bigEndian);
  w.bytes.assign(2, uint8_t(layout.bigEndian ? 'M' : 'I'));
  w.U16(42);
  w.U32(layout.ifdOffset);
  while (w.bytes.size() < layout.ifdOffset && layout.ifdOffset < 4096) w.bytes.push_back(0);
  w.U16(static_cast<uint16_t>(static_cast<int>(layout.entries.size()) + layout.countDelta));
  for (const IfdEntry& e : layout.entries) {
    w.U16(e.tag);
    w.U16(e.type);
    w.U32(e.count);
    // A SHORT sits in the first two bytes of the value field, whatever the byte order.
    w.U16(static_cast<uint16_t>(e.value));
    w.U16(0);
  }
  w.U32(layout.nextIfd);
  return w.bytes;
}

std::vector<uint8_t> OrientationTiff(uint16_t value, bool bigEndian) {
  TiffLayout layout;
  layout.bigEndian = bigEndian;
  layout.entries = {{0x010F, 2, 4, 0}, {0x0112, 3, 1, value}, {0x011A, 5, 1, 0}};
  return MakeTiff(layout);
}

std::vector<uint8_t> WithApp1(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& payload,
                              bool exifHeader, uint16_t declaredLength) {
  const std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
  const std::size_t segmentSize = (exifHeader ? exif.size() : 0) + payload.size();
  const auto length = declaredLength ? declaredLength : static_cast<uint16_t>(segmentSize + 2);
  // Built in one buffer of the final size, marker first, then spliced in after the start of image.
  std::vector<uint8_t> app1 = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)};
  if (exifHeader) app1.insert(app1.end(), exif.begin(), exif.end());
  app1.insert(app1.end(), payload.begin(), payload.end());
  std::vector<uint8_t> out(jpeg);
  out.insert(out.begin() + 2, app1.begin(), app1.end());
  return out;
}

}  // namespace fenmora::test_support
