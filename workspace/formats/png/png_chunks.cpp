/*
 * Walks a PNG's chunks by their declared lengths, handing each to a callback as pointers into the
 * caller's bytes. Nothing is copied, so a chunk is usable only while those bytes live.
 */
#include "workspace/formats/png/png_chunks.h"

#include <algorithm>
#include <cstring>

namespace fenmora {

uint32_t PngNumber(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

bool PngChunk::Is(const char* name) const {
  return std::memcmp(type, name, 4) == 0;
}

void ForEachPngChunk(const uint8_t* data, std::size_t size,
                     const std::function<bool(const PngChunk&)>& visit) {
  constexpr std::size_t kSignatureBytes = 8, kHeaderBytes = 8, kCrcBytes = 4;
  std::size_t at = kSignatureBytes;
  while (size >= at && size - at >= kHeaderBytes) {
    PngChunk chunk;
    chunk.at = at;
    chunk.length = PngNumber(data + at);
    chunk.type = data + at + 4;
    at += kHeaderBytes;
    chunk.present = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.length, size - at));
    if (!visit(chunk) || chunk.present < chunk.length) return;
    at += chunk.present;
    // Capped at what is left, so `at` never passes `size` and the subtractions cannot wrap.
    at += std::min(kCrcBytes, size - at);
  }
}

}  // namespace fenmora
