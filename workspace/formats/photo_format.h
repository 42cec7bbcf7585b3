#pragma once

#include <cstddef>
#include <cstdint>

namespace fenmora {

// What a photo file holds, decided from its first bytes and never from its name.
enum class PhotoFormat {
  Jpeg,     // a start-of-image marker followed by another marker (FF D8 FF)
  Heif,     // an ftyp box (bytes 4 to 7 "ftyp") whose major or a compatible brand is a HEIF or AVIF one
  Png,      // the PNG signature (89 50 4E 47 0D 0A 1A 0A) followed by an IHDR chunk's length and type
  Webp,     // a RIFF container ("RIFF", its size, "WEBP")
  Unknown,  // anything else
};

// How many first bytes SniffPhotoFormat looks at, at most: a HEIF file's ftyp box with its list of brands.
inline constexpr std::size_t kPhotoSniffBytes = 256;

// Decides from the first `size` bytes of a file (fewer than kPhotoSniffBytes when the file is shorter). The
// HEIF brands are heic heix hevc heim heis hevm hevs mif1 msf1 avif avis.
PhotoFormat SniffPhotoFormat(const uint8_t* data, std::size_t size);

}  // namespace fenmora
