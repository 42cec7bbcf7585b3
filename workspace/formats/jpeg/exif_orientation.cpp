#include "workspace/formats/jpeg/exif_orientation.h"

#include <cstring>
#include <optional>

namespace fenmora {
namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;

// A bounds-checked view of the TIFF block inside the Exif segment, in the block's own byte order.
class TiffBlock {
 public:
  TiffBlock(const uint8_t* data, std::size_t size, bool bigEndian)
      : data_(data), size_(size), bigEndian_(bigEndian) {}

  std::optional<uint16_t> U16(std::size_t offset) const {
    if (offset > size_ || size_ - offset < 2) return std::nullopt;
    const uint8_t* p = data_ + offset;
    return static_cast<uint16_t>(bigEndian_ ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
  }

  std::optional<uint32_t> U32(std::size_t offset) const {
    if (offset > size_ || size_ - offset < 4) return std::nullopt;
    const uint8_t* p = data_ + offset;
    if (bigEndian_) return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }

  std::size_t size() const { return size_; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  bool bigEndian_;
};

// The orientation from a TIFF block: only IFD0 is read, so there is no chain of IFDs to loop over.
Orientation OrientationFromTiff(const uint8_t* data, std::size_t size) {
  if (size < 8) return Orientation::Upright;
  bool bigEndian = false;
  if (std::memcmp(data, "MM", 2) == 0)
    bigEndian = true;
  else if (std::memcmp(data, "II", 2) != 0)
    return Orientation::Upright;
  const TiffBlock tiff(data, size, bigEndian);
  if (tiff.U16(2) != 42) return Orientation::Upright;
  const auto ifd = tiff.U32(4);
  if (!ifd) return Orientation::Upright;
  const auto count = tiff.U16(*ifd);
  if (!count) return Orientation::Upright;
  // Every entry must lie inside the block; a count that overruns it marks the block as damaged.
  constexpr std::size_t kEntrySize = 12;
  const std::size_t entries = std::size_t{*ifd} + 2;
  if (entries > size || (size - entries) / kEntrySize < *count) return Orientation::Upright;
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t entry = entries + i * kEntrySize;
    if (tiff.U16(entry) != kOrientationTag) continue;
    if (tiff.U16(entry + 2) != kTypeShort || tiff.U32(entry + 4) != 1u) return Orientation::Upright;
    const auto value = tiff.U16(entry + 8);
    return value ? OrientationFromTag(*value) : Orientation::Upright;
  }
  return Orientation::Upright;
}

}  // namespace

Orientation ReadTiffOrientation(const uint8_t* data, std::size_t size) {
  return data == nullptr ? Orientation::Upright : OrientationFromTiff(data, size);
}

ExifBlock FindJpegExif(const uint8_t* data, std::size_t size) {
  // Markers up to the first scan; Exif lives in the segments before it.
  if (data == nullptr || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return {};
  std::size_t pos = 2;
  while (pos + 4 <= size) {
    if (data[pos] != 0xFF) return {};
    const uint8_t marker = data[pos + 1];
    if (marker == 0xFF) {  // fill byte before a marker
      ++pos;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      pos += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return {};  // the first scan, or the end: no Exif segment
    const std::size_t length = (std::size_t{data[pos + 2]} << 8) | data[pos + 3];
    if (length < 2 || length > size - pos - 2) return {};
    const uint8_t* segment = data + pos + 4;
    const std::size_t segmentSize = length - 2;
    if (marker == 0xE1 && segmentSize >= 6 && std::memcmp(segment, "Exif\0\0", 6) == 0)
      return {segment + 6, segmentSize - 6};
    pos += 2 + length;
  }
  return {};
}

Orientation ReadExifOrientation(const uint8_t* data, std::size_t size) {
  const ExifBlock exif = FindJpegExif(data, size);
  return exif.data ? OrientationFromTiff(exif.data, exif.size) : Orientation::Upright;
}

}  // namespace fenmora
