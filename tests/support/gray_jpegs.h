#pragma once

#include <cstdint>
#include <vector>

// Grayscale JPEG files from any samples, and libjpeg's own decode of them, quantised or not: the reference
// the gray quantiser is held to. Both use libjpeg directly, never the code under test.
namespace fenmora::testing {

struct GraySamples {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> samples;  // rows top to bottom, one byte a pixel
};

// Encodes the samples as a one-component JPEG at `quality`, progressive when asked.
std::vector<uint8_t> EncodeGray(const GraySamples& image, int quality, bool progressive = false);

// libjpeg's full-size decode of a grayscale file as the program configures it (block smoothing on, the
// default DCT): the plain samples, or, when `quantised`, the indices of its one-pass quantiser with 236
// colours and its default dithering, with `levels` set to its colormap. Throws std::runtime_error on a file
// libjpeg rejects.
struct GrayDecode {
  GraySamples image;
  std::vector<uint8_t> levels;
};
GrayDecode DecodeGrayWithLibjpeg(const std::vector<uint8_t>& jpeg, bool quantised);

// A JPEG file of any colour space decoded to gray at 1/`scale` size: natural picture content for fixtures.
GraySamples DecodeToGray(const std::vector<uint8_t>& jpeg, int scale);

}  // namespace fenmora::testing
