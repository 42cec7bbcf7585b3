#include "workspace/formats/png/png_size_claim.h"

#include <algorithm>

#include "workspace/formats/png/png_chunks.h"

namespace fenmora {
namespace {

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
  ForEachPngChunk(data, size, [&](const PngChunk& chunk) {
    if (chunk.Is("IDAT")) total += chunk.present;
    return !chunk.Is("IEND");
  });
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
