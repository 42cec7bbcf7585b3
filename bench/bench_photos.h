#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "workspace/formats/jpeg/exif_orientation.h"

// The benchmark's inputs and its reference decoder. Both use libjpeg directly, never the code under test.
namespace fenmora::bench {

struct BenchPhoto {
  std::string label;  // "16MP", "100MP", "16MP-progressive", ...
  std::string path;
  int32_t width = 0;
  int32_t height = 0;
  std::size_t fileBytes = 0;
  int components = 3;  // what the program decodes a pixel to: 3 (colour) or 1 (a grayscale file)
  bool progressive = false;
  std::size_t coefficientBytes = 0;                // the DCT coefficient array a multi-scan decode keeps
  Orientation orientation = Orientation::Upright;  // its Exif orientation; width and height are upright
};

// The real photograph (about 16 MP) and photos of about 4, 48 and 100 MP made from it, plus a progressive
// copy of the 16 MP one, a copy of the 16 MP one tagged with Exif orientation 6 (stored on its side), and
// grayscale copies of the 16 and 100 MP ones. Made once into `cacheDir` and reused; the larger ones are the
// photograph resampled and mirror-tiled, re-encoded at quality 90 with 4:2:0 sampling; the gray ones are
// their luma, re-encoded at quality 90.
std::vector<BenchPhoto> BenchPhotos(const std::string& cacheDir);

// The colour-profile bench's photos: about 12 MP made the same way (a phone camera's size), untagged ("12MP")
// and the same file carrying a Display P3-like profile ("12MP-P3"), the coefficients unchanged.
std::vector<BenchPhoto> ColourPhotos(const std::string& cacheDir);

// The batch bench's photos, made the same way and kept in the same cache: about 20 MP and 200 MP.
std::vector<BenchPhoto> BatchPhotos(const std::string& cacheDir);

std::vector<uint8_t> ReadFileBytes(const std::string& path);

// The plain libjpeg-turbo decode the program is measured against: memory source, RGB out (gray for a
// grayscale file), default DCT, block smoothing on, every scan line straight into `pixels` (width * 3 bytes a
// row, width for gray). Throws on a broken file.
void PlainDecode(const std::vector<uint8_t>& jpeg, uint8_t* pixels);

// libjpeg-turbo's own quantised decode of a grayscale file, as the program asks for it: the same settings
// with 236 colours and libjpeg's default dithering, the indices straight into `pixels` (width bytes a row).
void QuantisedGrayDecode(const std::vector<uint8_t>& jpeg, uint8_t* pixels);

}  // namespace fenmora::bench
