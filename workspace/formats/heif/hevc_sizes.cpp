#include "workspace/formats/heif/hevc_sizes.h"

#include "workspace/formats/heif/hevc_nal_units.h"

#include <algorithm>
#include <vector>

namespace fenmora {
namespace {

constexpr int kSequenceParameterSet = 33;  // the NAL unit type

// libde265's limits: an exp-Golomb code of more than 20 leading zeros is an error, and so is a side past
// 65535 or a parameter set id past 15.
constexpr int kMostLeadingZeros = 20;
constexpr int64_t kLongestSide = 65535;
constexpr uint64_t kParameterSets = 16;

// The NAL unit without its emulation prevention bytes, removed the way libde265 removes them.
std::vector<uint8_t> WithoutStuffing(const uint8_t* nal, std::size_t size) {
  std::vector<uint8_t> bytes(nal, nal + size);
  std::size_t p = 0;
  for (std::size_t i = 0; bytes.size() >= 2 && i < bytes.size() - 2; ++i, ++p) {
    if (bytes[p + 2] != 3 && bytes[p + 2] != 0) {
      p += 2;
      i += 2;
    } else if (bytes[p] == 0 && bytes[p + 1] == 0 && bytes[p + 2] == 3) {
      bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(p + 2));
      ++p;
      ++i;
    }
  }
  return bytes;
}

class BitReader {
 public:
  explicit BitReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  uint64_t Bits(int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
      if (at_ >= bytes_.size() * 8) {
        failed = true;
        return 0;
      }
      value = value << 1 | ((bytes_[at_ / 8] >> (7 - at_ % 8)) & 1);
      ++at_;
    }
    return value;
  }
  // An unsigned exp-Golomb code; `invalid` set past libde265's longest.
  uint64_t Golomb() {
    int zeros = 0;
    while (!failed && Bits(1) == 0) {
      if (++zeros > kMostLeadingZeros) {
        invalid = true;
        return 0;
      }
    }
    return (uint64_t{1} << zeros) - 1 + Bits(zeros);
  }

  bool failed = false;   // read past the end
  bool invalid = false;  // a value libde265 refuses

 private:
  const std::vector<uint8_t>& bytes_;
  std::size_t at_ = 0;
};

// Skips profile_tier_level() for `subLayers` sub-layers, as libde265 reads it.
void SkipProfileTierLevel(BitReader& reader, int subLayers) {
  reader.Bits(2 + 1 + 5 + 32 + 4 + 44 + 8);
  bool profile[8] = {}, level[8] = {};
  for (int i = 0; i < subLayers - 1; ++i) {
    profile[i] = reader.Bits(1) != 0;
    level[i] = reader.Bits(1) != 0;
  }
  if (subLayers > 1) reader.Bits(2 * (8 - (subLayers - 1)));
  for (int i = 0; i < subLayers - 1; ++i) {
    if (profile[i]) reader.Bits(2 + 1 + 5 + 32 + 4 + 44);
    if (level[i]) reader.Bits(8);
  }
}

// The size of the pictures the parameter set (a whole NAL unit) makes; 0 x 0 when libde265 refuses it, and
// nothing when it ends before its size.
std::optional<HevcPictureSize> PictureSizeOf(const uint8_t* nal, std::size_t size) {
  // The fields up to the window take at most about 200 bytes, stuffing included; a longer unit is read no
  // further (reading past what is kept counts as not knowing the size).
  constexpr std::size_t kLongestRead = 512;
  const std::vector<uint8_t> bytes = WithoutStuffing(nal, std::min(size, kLongestRead));
  BitReader reader(bytes);
  reader.Bits(16);  // the NAL unit header
  reader.Bits(4);   // video parameter set id
  const int subLayers = static_cast<int>(reader.Bits(3)) + 1;
  if (subLayers > 7) return HevcPictureSize{};
  reader.Bits(1);
  SkipProfileTierLevel(reader, subLayers);
  const uint64_t id = reader.Golomb();
  const uint64_t chroma = reader.Golomb();
  if (chroma == 3) reader.Bits(1);
  const auto width = static_cast<int64_t>(reader.Golomb());
  const auto height = static_cast<int64_t>(reader.Golomb());
  uint64_t window[4] = {};
  if (reader.Bits(1) != 0) {
    for (uint64_t& offset : window) offset = reader.Golomb();
  }
  if (reader.failed) return std::nullopt;
  if (reader.invalid || id >= kParameterSets || chroma > 3 || width == 0 || height == 0 ||
      width > kLongestSide || height > kLongestSide)
    return HevcPictureSize{};
  // The window counts chroma samples: two luma columns (rows) each in 4:2:0, two columns in 4:2:2.
  const int64_t unitX = chroma == 1 || chroma == 2 ? 2 : 1;
  const int64_t unitY = chroma == 1 ? 2 : 1;
  const auto shown = [](int64_t side, uint64_t before, uint64_t after, int64_t unit) {
    return std::max<int64_t>(0, side - static_cast<int64_t>(before + after) * unit);
  };
  return HevcPictureSize{shown(width, window[0], window[1], unitX),
                         shown(height, window[2], window[3], unitY)};
}

bool Include(const uint8_t* nal, std::size_t size, HevcPictureSize& largest) {
  if (size < 1 || ((nal[0] >> 1) & 0x3f) != kSequenceParameterSet) return true;
  const auto picture = PictureSizeOf(nal, size);
  if (!picture) return false;
  largest.width = std::max(largest.width, picture->width);
  largest.height = std::max(largest.height, picture->height);
  return true;
}

}  // namespace

std::optional<HevcPictureSize> LargestHevcPicture(const uint8_t* hvcC, std::size_t hvcCSize,
                                                  const uint8_t* data, std::size_t dataSize) {
  HevcPictureSize largest;
  // Units past a length that runs out are not pushed: they make no picture.
  if (!ForEachHevcNalUnit(hvcC, hvcCSize, data, dataSize, [&](const uint8_t* unit, std::size_t size) {
        return Include(unit, size, largest);
      }))
    return std::nullopt;
  return largest;
}

}  // namespace fenmora
