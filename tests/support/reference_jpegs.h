#pragma once

#include <cstdint>
#include <vector>

// JPEG files made from any pixels, and libjpeg's own decodes of grayscale files, quantised or not: the
// references the decoder's split and the gray quantiser are held to. Both use libjpeg directly, never the
// code under test.
namespace fenmora::test_support {

struct Pixels {
  int width = 0;
  int height = 0;
  int components = 1;            // 1 gray, 3 RGB, 4 CMYK
  std::vector<uint8_t> samples;  // rows top to bottom, `components` bytes a pixel
};

// How the pixels are written. Sampling factors are the first component's; the others stay at 1 x 1.
struct Encoding {
  int quality = 90;
  bool progressive = false;
  bool arithmetic = false;
  int restartRows = 0;  // restart interval in MCU rows; 0 for none
  int restartMcus = 0;  // restart interval in MCUs, when no rows are given; 0 for none
  int hSampling = 1;
  int vSampling = 1;
  bool ycck = false;        // four components stored as YCCK instead of CMYK
  bool adobeMarker = true;  // four components: whether the file says it stores them inverted
};

std::vector<uint8_t> Encode(const Pixels& pixels, const Encoding& encoding);

// Pixels whose every sample is pseudo-random and the same on every run: detail in every block, so that a
// decoder that gets any row, column or neighbour wrong gets bytes wrong.
Pixels NoisePixels(int width, int height, int components);

// libjpeg's full-size decode of a grayscale file as the program configures it (block smoothing on, the
// default DCT): the plain samples, or, when `quantised`, the indices of its one-pass quantiser with 236
// colours and its default dithering, with `levels` set to its colormap. Throws std::runtime_error on a file
// libjpeg rejects.
struct GrayDecode {
  Pixels image;
  std::vector<uint8_t> levels;
  int warnings = 0;  // the warnings libjpeg gave on the way
};
GrayDecode DecodeGrayWithLibjpeg(const std::vector<uint8_t>& jpeg, bool quantised);

// libjpeg's full-size decode of a file in its own colours, as the program configures it: gray, RGB, or CMYK
// as the file stores it (YCCK turned into CMYK, Adobe's inverted samples left inverted).
Pixels DecodeWithLibjpeg(const std::vector<uint8_t>& jpeg);
// libjpeg's full-size decode of a colour file to RGB as the program configures it (block smoothing on, the
// default DCT), with the warnings it gave; `levels` stays empty.
GrayDecode DecodeRgbWithLibjpeg(const std::vector<uint8_t>& jpeg);

// A JPEG file of any colour space decoded to RGB at 1/`scale` size.
Pixels DecodeToRgb(const std::vector<uint8_t>& jpeg, int scale);

// A JPEG file of any colour space decoded to gray at 1/`scale` size: natural picture content for fixtures.
Pixels DecodeToGray(const std::vector<uint8_t>& jpeg, int scale);

}  // namespace fenmora::test_support
