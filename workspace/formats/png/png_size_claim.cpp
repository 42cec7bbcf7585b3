#include "workspace/png/png_size_claim.h"

#include <algorithm>
#include <cstring>

namespace fenmora {
namespace {

constexpr std::size_t kSignatureBytes = 8;

uint32_t BigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

constexpr std::uint64_t kTooMany = ~std::uint64_t{0};

// The bytes of the rows of a pass `width` pixels wide and `height` rows high, filter bytes included; kTooMany
// when they do not fit in 64 bits (a side of 2^32 - 1 pixels of 64 bits each, repeated as often).
std::uint64_t PassBytes(std::uint64_t width, std::uint64_t height, unsigned bitsPerPixel) {
  if (width == 0 || height == 0) return 0;
  std::uint64_t total = 0;
  if (__builtin_mul_overflow(height, 1 + (width * bitsPerPixel + 7) / 8, &total)) return kTooMany;
  return total;
}

std::uint64_t Plus(std::uint64_t a, std::uint64_t b) {
  return a > kTooMany - b ? kTooMany : a + b;
}

}  // namespace

std::uint64_t IdatBytes(const uint8_t* data, std::size_t size) {
  std::uint64_t total = 0;
  std::size_t at = kSignatureBytes;
  while (size >= at && size - at >= 8) {
    const std::uint64_t length = BigEndian32(data + at);
    const uint8_t* type = data + at + 4;
    at += 8;
    const std::size_t present = static_cast<std::size_t>(std::min<std::uint64_t>(length, size - at));
    if (std::memcmp(type, "IDAT", 4) == 0) total += present;
    if (std::memcmp(type, "IEND", 4) == 0 || present < length) break;
    at += present;
    at += std::min<std::size_t>(4, size - at);  // the CRC
  }
  return total;
}

std::uint64_t InflatedBytes(uint32_t width, uint32_t height, unsigned channels, unsigned bitDepth,
                            bool interlaced) {
  // A depth no PNG has (libspng refuses it) counts as 16 bits.
  const unsigned bitsPerPixel = channels * std::min(bitDepth, 16u);
  if (!interlaced) return PassBytes(width, height, bitsPerPixel);
  // Adam7: each pass's first column and row, and its steps across and down.
  struct Pass {
    unsigned x, y, dx, dy;
  };
  constexpr Pass kPasses[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::uint64_t total = 0;
  for (const Pass& pass : kPasses) {
    const std::uint64_t passWidth =
        width > pass.x ? (std::uint64_t{width} - pass.x + pass.dx - 1) / pass.dx : 0;
    const std::uint64_t passHeight =
        height > pass.y ? (std::uint64_t{height} - pass.y + pass.dy - 1) / pass.dy : 0;
    total = Plus(total, PassBytes(passWidth, passHeight, bitsPerPixel));
  }
  return total;
}

}  // namespace fenmora
