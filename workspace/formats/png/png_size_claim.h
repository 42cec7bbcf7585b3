#pragma once

#include <cstddef>
#include <cstdint>

namespace fenmora {

// Deflate never expands its input more than 1032 times (a run of one byte costs at least a bit per 258
// bytes), so a PNG whose IDAT bytes, times that, are fewer than the bytes its picture inflates to cannot be
// whole: it is refused before anything photo-sized is allocated. No valid PNG is refused by this rule.
inline constexpr std::uint64_t kDeflateMaxRatio = 1032;

// The bytes of the IDAT chunks that the PNG bytes hold, counted from the signature up to IEND or to the end
// of the bytes; a chunk cut by the end counts what is there.
std::uint64_t IdatBytes(const uint8_t* data, std::size_t size);

// The bytes a picture's image data inflates to: every row of every Adam7 pass (one pass when not
// interlaced) with its filter byte. `channels` is 1 (gray, palette), 2 (gray + alpha), 3 (RGB) or 4 (RGBA).
std::uint64_t InflatedBytes(uint32_t width, uint32_t height, unsigned channels, unsigned bitDepth,
                            bool interlaced);

// Whether `idatBytes` of deflate data can hold `inflatedBytes`.
inline bool IdatCanHold(std::uint64_t idatBytes, std::uint64_t inflatedBytes) {
  return idatBytes >= inflatedBytes / kDeflateMaxRatio + (inflatedBytes % kDeflateMaxRatio != 0);
}

}  // namespace fenmora
