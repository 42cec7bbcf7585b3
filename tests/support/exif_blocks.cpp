#include "tests/support/exif_blocks.h"

#include <cstring>
#include <string>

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

namespace {

// A TIFF block written entry by entry: ASCII values past 4 bytes, SHORTs and LONG pointers to sub-IFDs, in
// either byte order.
class TiffMaker {
 public:
  struct Entry {
    uint16_t tag;
    uint16_t type;  // 2 ASCII, 3 SHORT, 4 LONG
    std::string text;
    uint32_t number = 0;
  };
  explicit TiffMaker(bool bigEndian) : bigEndian_(bigEndian) {
    bytes_ = bigEndian ? std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8}
                       : std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0};
  }
  // Writes an IFD at the end and gives its offset; a LONG entry whose `number` is 0xFFFFFFFF points to
  // `below` (the next IFD written) instead.
  uint32_t Ifd(const std::vector<Entry>& entries, uint32_t next = 0) {
    const uint32_t start = static_cast<uint32_t>(bytes_.size());
    bytes_.resize(start + 2 + entries.size() * 12 + 4);
    Put(start, static_cast<uint32_t>(entries.size()), 2);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      const std::size_t at = start + 2 + i * 12;
      Put(at, e.tag, 2);
      Put(at + 2, e.type, 2);
      if (e.type == 2) {
        Put(at + 4, static_cast<uint32_t>(e.text.size() + 1), 4);
        Put(at + 8, static_cast<uint32_t>(bytes_.size()), 4);
        bytes_.insert(bytes_.end(), e.text.begin(), e.text.end());
        bytes_.insert(bytes_.end(), {0, 0, 0, 0});  // padding: ASCII values are read to their count only
      } else {
        Put(at + 4, 1, 4);
        if (e.type == 3) {
          Put(at + 8, e.number, 2);
        } else {
          pointers_.push_back(at + 8);
        }
      }
    }
    Put(start + 2 + entries.size() * 12, next, 4);
    return start;
  }
  // Points the oldest LONG entry not yet pointed at the next IFD written.
  void PointNextAt(uint32_t offset) {
    Put(pointers_.front(), offset, 4);
    pointers_.erase(pointers_.begin());
  }
  uint32_t End() const { return static_cast<uint32_t>(bytes_.size()); }
  // Sets the next-IFD offset of the IFD written at `ifd` with `count` entries.
  void SetNext(uint32_t ifd, std::size_t count, uint32_t next) { Put(ifd + 2 + count * 12, next, 4); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void Put(std::size_t at, uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
      bytes_[at + (bigEndian_ ? size - 1 - i : i)] = static_cast<uint8_t>(value >> (8 * i));
  }
  bool bigEndian_;
  std::vector<uint8_t> bytes_;
  std::vector<std::size_t> pointers_;
};

}  // namespace

std::vector<uint8_t> CameraExif(bool bigEndian) {
  TiffMaker tiff(bigEndian);
  const uint32_t ifd0 = tiff.Ifd({{0x010F, 2, "FenCam"},
                                  {0x0110, 2, "Model X-100"},
                                  {0x0112, 3, "", 6},
                                  {0x0131, 2, "Firmware 1.0"},
                                  {0x0132, 2, "2024:02:03 04:05:06"},
                                  {0x013B, 2, "Ann Photographer"},
                                  {0x8298, 2, "(c) 2024 Ann Photographer"},
                                  {0x8769, 4, ""},
                                  {0x8825, 4, ""}},
                                 0);
  tiff.PointNextAt(tiff.End());
  tiff.Ifd({{0x9003, 2, "2023:12:24 18:30:00"}, {0x9286, 2, "ASCII\0\0\0secret note"}});
  tiff.PointNextAt(tiff.End());
  tiff.Ifd({{0x0001, 2, "N"}, {0x0003, 2, "E"}});
  tiff.SetNext(ifd0, 9, tiff.End());
  tiff.Ifd({{0x0201, 4, ""}, {0x0202, 4, ""}});
  tiff.PointNextAt(0);  // the thumbnail's bytes are not there: only its entries matter
  tiff.PointNextAt(0);
  return tiff.bytes();
}

}  // namespace fenmora::test_support
