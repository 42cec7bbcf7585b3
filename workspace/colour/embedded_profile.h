#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fenmora {

// What the pixels a decoder gives are, before any colour conversion: the colour space a photo's profile
// must describe to be used. Adobe's CMYK files store their samples inverted, and the decoder hands them on
// as they are stored.
enum class ColourKind { Gray, Rgb, Cmyk, InvertedCmyk };

// A photo's embedded ICC profile as its decoder found it, whatever the file format: the raw bytes (empty
// when the photo has none) and the kind of pixels they are meant for.
struct EmbeddedProfile {
  std::vector<uint8_t> bytes;
  ColourKind kind = ColourKind::Rgb;
};

// A profile larger than this is ignored: real ones are a few kilobytes, rarely a megabyte.
constexpr std::size_t kMaxProfileBytes = std::size_t{4} << 20;

}  // namespace fenmora
