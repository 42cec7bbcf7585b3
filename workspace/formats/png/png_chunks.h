#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace fenmora {

// A PNG's four-byte numbers are big-endian.
uint32_t PngNumber(const uint8_t* bytes);

// One chunk as it stands in a PNG's bytes: where its length field starts, its four-letter type, the length
// it declares, and how many of those data bytes are there (fewer only when the bytes end inside it).
struct PngChunk {
  std::size_t at = 0;
  const uint8_t* type = nullptr;
  std::uint64_t length = 0;
  std::size_t present = 0;
  bool Is(const char* name) const;
};

// Calls `visit` on each chunk after the signature, in order, until it returns false or the bytes end; a chunk
// cut by the end of the bytes is visited with what is there, and is the last. Chunks are walked by their
// declared lengths only: no CRC is checked, and nothing past `size` is read.
void ForEachPngChunk(const uint8_t* data, std::size_t size,
                     const std::function<bool(const PngChunk&)>& visit);

}  // namespace fenmora
