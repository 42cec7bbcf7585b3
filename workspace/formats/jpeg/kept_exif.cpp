#include "workspace/formats/jpeg/kept_exif.h"

#include <cstring>
#include <optional>
#include <string>

namespace fenmora {
namespace {

constexpr uint16_t kMake = 0x010F;
constexpr uint16_t kModel = 0x0110;
constexpr uint16_t kOrientation = 0x0112;
constexpr uint16_t kDateTime = 0x0132;
constexpr uint16_t kArtist = 0x013B;
constexpr uint16_t kCopyright = 0x8298;
constexpr uint16_t kExifIfd = 0x8769;
constexpr uint16_t kDateTimeOriginal = 0x9003;

constexpr uint16_t kAscii = 2;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr std::size_t kEntrySize = 12;
// Longer texts are not kept: no camera writes them, and the block must fit one JPEG segment.
constexpr std::size_t kLongestText = 4096;

// A bounds-checked reader of the photo's TIFF block in its own byte order.
class TiffReader {
 public:
  TiffReader(const uint8_t* data, std::size_t size, bool bigEndian)
      : data_(data), size_(size), bigEndian_(bigEndian) {}

  std::optional<uint32_t> Number(std::size_t offset, std::size_t bytes) const {
    if (offset > size_ || size_ - offset < bytes) return std::nullopt;
    uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      const std::size_t at = bigEndian_ ? offset + i : offset + bytes - 1 - i;
      value = (value << 8) | data_[at];
    }
    return value;
  }

  // The ASCII value of the entry at `entry`, up to its first NUL; nothing when it is not ASCII, is empty or
  // lies outside the block.
  std::optional<std::string> Text(std::size_t entry) const {
    if (Number(entry + 2, 2) != kAscii) return std::nullopt;
    const auto count = Number(entry + 4, 4);
    if (!count || *count == 0 || *count > kLongestText) return std::nullopt;
    std::size_t at = entry + 8;
    if (*count > 4) {
      const auto offset = Number(entry + 8, 4);
      if (!offset) return std::nullopt;
      at = *offset;
    }
    if (at > size_ || size_ - at < *count) return std::nullopt;
    const char* text = reinterpret_cast<const char*>(data_ + at);
    const std::size_t length = strnlen(text, *count);
    if (length == 0) return std::nullopt;  // an empty text says nothing worth keeping
    return std::string(text, length);
  }

  // Calls `visit(tag, entry)` for each entry of the IFD at `offset`; false when the IFD lies outside.
  template <typename Visit>
  bool ForEachEntry(std::size_t offset, Visit visit) const {
    const auto count = Number(offset, 2);
    if (!count) return false;
    const std::size_t first = offset + 2;
    if (first > size_ || (size_ - first) / kEntrySize < *count) return false;
    for (std::size_t i = 0; i < *count; ++i) {
      const std::size_t entry = first + i * kEntrySize;
      visit(static_cast<uint16_t>(*Number(entry, 2)), entry);
    }
    return true;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  bool bigEndian_;
};

struct KeptTags {
  std::optional<std::string> make, model, dateTime, artist, copyright, dateTimeOriginal;
  bool Any() const { return make || model || dateTime || artist || copyright || dateTimeOriginal; }
};

KeptTags ReadTags(const uint8_t* data, std::size_t size) {
  KeptTags tags;
  if (size < 8) return tags;
  bool bigEndian = false;
  if (std::memcmp(data, "MM", 2) == 0)
    bigEndian = true;
  else if (std::memcmp(data, "II", 2) != 0)
    return tags;
  const TiffReader tiff(data, size, bigEndian);
  if (tiff.Number(2, 2) != 42) return tags;
  const auto ifd0 = tiff.Number(4, 4);
  if (!ifd0) return tags;
  std::optional<uint32_t> exifIfd;
  tiff.ForEachEntry(*ifd0, [&](uint16_t tag, std::size_t entry) {
    switch (tag) {
      case kMake:
        tags.make = tiff.Text(entry);
        break;
      case kModel:
        tags.model = tiff.Text(entry);
        break;
      case kDateTime:
        tags.dateTime = tiff.Text(entry);
        break;
      case kArtist:
        tags.artist = tiff.Text(entry);
        break;
      case kCopyright:
        tags.copyright = tiff.Text(entry);
        break;
      case kExifIfd:
        if (tiff.Number(entry + 2, 2) == kLong && tiff.Number(entry + 4, 4) == 1u)
          exifIfd = tiff.Number(entry + 8, 4);
        break;
      default:
        break;
    }
  });
  // Only one level down, and only that IFD: there is no chain to follow round in circles.
  if (exifIfd && *exifIfd != *ifd0) {
    tiff.ForEachEntry(*exifIfd, [&](uint16_t tag, std::size_t entry) {
      if (tag == kDateTimeOriginal) tags.dateTimeOriginal = tiff.Text(entry);
    });
  }
  if (tags.dateTimeOriginal) tags.dateTime.reset();
  return tags;
}

// Writes a little-endian TIFF block: IFD0, then the Exif IFD when there is a date taken, each followed by
// the texts too long for their entries.
class TiffWriter {
 public:
  struct Entry {
    uint16_t tag = 0;
    uint16_t type = kAscii;
    uint32_t number = 0;  // a SHORT's or LONG's value
    std::string text;     // an ASCII value, without its NUL
  };

  static std::vector<uint8_t> Write(const std::vector<Entry>& ifd0, const std::vector<Entry>& exif) {
    TiffWriter writer;
    writer.bytes_ = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const std::size_t exifPointer = writer.WriteIfd(ifd0, exif.empty() ? 0 : 1);
    if (!exif.empty()) {
      writer.Put(exifPointer, static_cast<uint32_t>(writer.bytes_.size()), 4);
      writer.WriteIfd(exif, 0);
    }
    return std::move(writer.bytes_);
  }

 private:
  void Put(std::size_t at, uint32_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) bytes_[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }

  // Writes the IFD at the end of the block, with `pointers` LONG entries for an IFD below it (tag kExifIfd)
  // last; gives where the first pointer's value goes.
  std::size_t WriteIfd(const std::vector<Entry>& entries, std::size_t pointers) {
    const std::size_t start = bytes_.size();
    const std::size_t count = entries.size() + pointers;
    bytes_.resize(start + 2 + count * kEntrySize + 4, 0);
    Put(start, static_cast<uint32_t>(count), 2);
    std::size_t entry = start + 2;
    for (const Entry& e : entries) {
      Put(entry, e.tag, 2);
      Put(entry + 2, e.type, 2);
      if (e.type == kAscii) {
        const std::size_t length = e.text.size() + 1;
        Put(entry + 4, static_cast<uint32_t>(length), 4);
        if (length <= 4) {
          std::memcpy(&bytes_[entry + 8], e.text.data(), e.text.size());
        } else {
          Put(entry + 8, static_cast<uint32_t>(bytes_.size()), 4);
          bytes_.insert(bytes_.end(), e.text.begin(), e.text.end());
          bytes_.push_back(0);
          if (bytes_.size() % 2) bytes_.push_back(0);  // values start on a word boundary
        }
      } else {
        Put(entry + 4, 1, 4);
        Put(entry + 8, e.number, e.type == kShort ? 2 : 4);
      }
      entry += kEntrySize;
    }
    std::size_t pointer = 0;
    if (pointers) {
      Put(entry, kExifIfd, 2);
      Put(entry + 2, kLong, 2);
      Put(entry + 4, 1, 4);
      pointer = entry + 8;
    }
    return pointer;
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace

std::vector<uint8_t> KeptExif(const uint8_t* tiff, std::size_t size) {
  if (tiff == nullptr) return {};
  if (size >= 6 && std::memcmp(tiff, "Exif\0\0", 6) == 0) {
    tiff += 6;
    size -= 6;
  }
  const KeptTags tags = ReadTags(tiff, size);
  if (!tags.Any()) return {};
  // IFD entries in ascending tag order, as TIFF asks.
  std::vector<TiffWriter::Entry> ifd0;
  const auto text = [&ifd0](uint16_t tag, const std::optional<std::string>& value) {
    if (value) ifd0.push_back({tag, kAscii, 0, *value});
  };
  text(kMake, tags.make);
  text(kModel, tags.model);
  ifd0.push_back({kOrientation, kShort, 1, {}});
  text(kDateTime, tags.dateTime);
  text(kArtist, tags.artist);
  text(kCopyright, tags.copyright);
  std::vector<TiffWriter::Entry> exif;
  if (tags.dateTimeOriginal) exif.push_back({kDateTimeOriginal, kAscii, 0, *tags.dateTimeOriginal});
  return TiffWriter::Write(ifd0, exif);
}

}  // namespace fenmora
