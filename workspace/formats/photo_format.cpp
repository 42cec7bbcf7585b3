#include "workspace/formats/photo_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace fenmora {
namespace {

constexpr std::array<std::string_view, 11> kHeifBrands = {"heic", "heix", "hevc", "heim", "heis", "hevm",
                                                          "hevs", "mif1", "msf1", "avif", "avis"};

bool IsHeifBrand(const uint8_t* brand) {
  const std::string_view text(reinterpret_cast<const char*>(brand), 4);
  return std::find(kHeifBrands.begin(), kHeifBrands.end(), text) != kHeifBrands.end();
}

uint32_t BigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// The ftyp box: size, "ftyp", major brand, minor version, then compatible brands to the end of the box. A
// size of 0 runs to the end of the file; a size of 1 (a 64-bit size follows) or one too small for the box's
// fixed fields leaves only the major brand at its usual place to go by.
bool HasHeifBrand(const uint8_t* data, std::size_t size) {
  if (size < 12 || std::memcmp(data + 4, "ftyp", 4) != 0) return false;
  if (IsHeifBrand(data + 8)) return true;
  const uint32_t boxSize = BigEndian32(data);
  if (boxSize != 0 && boxSize < 16) return false;
  const std::size_t end = std::min(boxSize == 0 ? size : std::size_t{boxSize}, size);
  for (std::size_t at = 16; at + 4 <= end; at += 4) {
    if (IsHeifBrand(data + at)) return true;
  }
  return false;
}

// Every PNG starts with its signature and then its IHDR chunk, 13 bytes long.
bool IsPng(const uint8_t* data, std::size_t size) {
  static constexpr uint8_t kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                         0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  return size >= sizeof kStart && std::memcmp(data, kStart, sizeof kStart) == 0;
}

bool IsWebp(const uint8_t* data, std::size_t size) {
  return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

}  // namespace

PhotoFormat SniffPhotoFormat(const uint8_t* data, std::size_t size) {
  size = std::min(size, kPhotoSniffBytes);
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return PhotoFormat::Jpeg;
  if (HasHeifBrand(data, size)) return PhotoFormat::Heif;
  if (IsPng(data, size)) return PhotoFormat::Png;
  if (IsWebp(data, size)) return PhotoFormat::Webp;
  return PhotoFormat::Unknown;
}

}  // namespace fenmora
