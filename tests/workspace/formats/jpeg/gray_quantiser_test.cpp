/*
 * Checks the gray quantiser against libjpeg, pixel for pixel. Each picture, painted from a formula
 * or taken from a photograph, is encoded to a JPEG that libjpeg decodes twice: once to plain gray
 * samples and once to palette indices. The plain samples then go through the quantiser row by row,
 * and its indices and levels must equal those of the second decode.
 */
#include "workspace/formats/jpeg/gray_quantiser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/jpeg_fixtures.h"
#include "tests/support/reference_jpegs.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/formats/jpeg/speed_levers.h"

namespace fenmora {
namespace {

using test_support::DecodeGrayWithLibjpeg;
using test_support::Encode;
using test_support::Pixels;

// Samples are appended row by row, left to right, which is the order the encoder's input and the
// index y * width + x rely on. The cast keeps only the low 8 bits, so `paint` has to stay within 0
// to 255: a 256 would become 0.
Pixels Painted(int width, int height, const std::function<int(int x, int y)>& paint) {
  Pixels image{width, height, 1, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.samples.push_back(static_cast<uint8_t>(paint(x, y)));
  }
  return image;
}

// A fixed sequence of pseudo-random bytes: the same fixture on every run.
int Noise(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
  h ^= h >> 15;
  h *= 2246822519u;
  // Bits 13 to 20 of the mixed value are kept, so the result fits a sample without wrapping.
  return static_cast<int>((h >> 13) & 0xFF);
}

// Runs the quantiser over libjpeg's plain decode of the file and expects exactly libjpeg's quantised decode:
// the same indices at every pixel and the same palette.
void ExpectSameAsLibjpeg(const std::vector<uint8_t>& jpeg) {
  // Both decodes read the same bytes, so what JPEG coding lost is the same in each and only the
  // quantising can differ.
  const auto plain = DecodeGrayWithLibjpeg(jpeg, false);
  const auto quantised = DecodeGrayWithLibjpeg(jpeg, true);
  const auto& levels = GrayQuantiser::Levels();
  EXPECT_EQ(std::vector<uint8_t>(levels.begin(), levels.end()), quantised.levels);

  const int width = plain.image.width;
  // One quantiser takes the whole picture from the top row down, so anything it carries from row
  // to row is tested too.
  GrayQuantiser quantiser(width);
  std::vector<uint8_t> row(static_cast<std::size_t>(width));
  for (int y = 0; y < plain.image.height; ++y) {
    const std::size_t start = static_cast<std::size_t>(y) * width;
    quantiser.QuantiseRow(plain.image.samples.data() + start, row.data());
    for (int x = 0; x < width; ++x) {
      if (row[x] != quantised.image.samples[start + x]) {
        ADD_FAILURE() << "first difference at (" << x << ", " << y << "): " << int(row[x])
                      << " against libjpeg's " << int(quantised.image.samples[start + x]) << ", sample "
                      << int(plain.image.samples[start + x]);
        // ADD_FAILURE does not leave the function by itself; without this return one early
        // difference could be followed by a failure for nearly every later pixel.
        return;
      }
    }
  }
}

TEST(GrayQuantiser, GivesLibjpegsQuantisedDecodeExactly) {
  struct Case {
    const char* name;
    int width, height;
    std::function<int(int, int)> paint;
    int quality = 90;
    bool progressive = false;
  };
  // "near the ends" gives only 1, 3, 253 and 255: odd noise becomes its remainder by 4, even noise
  // 255 less that remainder.
  const Case cases[] = {
      {"flat black", 40, 24, [](int, int) { return 0; }},
      {"flat white", 40, 24, [](int, int) { return 255; }},
      {"flat between two levels", 33, 17, [](int, int) { return 100; }},
      {"flat on a level", 33, 17, [](int, int) { return 128; }},
      {"ramp across", 256, 20, [](int x, int) { return x; }},
      {"ramp down", 24, 256, [](int, int y) { return y; }},
      {"slow diagonal ramp", 301, 97, [](int x, int y) { return (x + y) / 3; }},
      {"noise", 199, 131, Noise, 100},
      {"noise, low quality", 64, 64, Noise, 20},
      {"black and white checks", 50, 50, [](int x, int y) { return (x / 2 + y / 2) % 2 ? 255 : 0; }, 100},
      {"near the ends", 77, 45,
       [](int x, int y) { return Noise(x, y) % 2 ? Noise(x, y) % 4 : 255 - Noise(x, y) % 4; }, 100},
      {"one pixel", 1, 1, [](int, int) { return 77; }},
      {"one column", 1, 70, Noise, 100},
      {"one row", 333, 1, Noise, 100},
      {"two rows", 17, 2, Noise, 100},
      {"odd width", 3, 9, Noise, 100},
      {"progressive noise", 93, 61, Noise, 95, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameAsLibjpeg(
        Encode(Painted(c.width, c.height, c.paint), {.quality = c.quality, .progressive = c.progressive}));
  }
}

TEST(GrayQuantiser, GivesLibjpegsQuantisedDecodeOfAPhotograph) {
  // The real photograph in gray at 1/4 size (1328 x 747): natural content, large flat areas and edges.
  const Pixels photo = test_support::DecodeToGray(test_support::ReadBytes(test_support::RealPhotoPath()), 4);
  ExpectSameAsLibjpeg(Encode(photo, {}));
}

}  // namespace
}  // namespace fenmora
