// The fixed-point Lanczos-3 resize against a plain double-precision one written from the filter's definition:
// within 1 of it in every sample, for shrinking and enlarging by any factor, pictures one pixel wide or high,
// and gray ones.
#include "workspace/pixels/lanczos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/lanczos_reference.h"

namespace fenmora {
namespace {

using test_support::ReferenceLanczos;
using test_support::SamplePicture;

// Noise over hard black and white bands: the noise finds rounding differences, the bands make the filter's
// lobes overshoot past 0 and 255, where clamping must hold.
SamplePicture TestPicture(int width, int height, int channels) {
  SamplePicture picture{width, height, channels, {}};
  uint32_t state = 12345u + static_cast<uint32_t>(width * 31 + height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        state = state * 1664525u + 1013904223u;
        const bool band = (x / 3 + y / 4) % 5 == 0;
        picture.samples.push_back(band ? ((x / 3) % 2 ? 255 : 0) : static_cast<uint8_t>(state >> 24));
      }
    }
  }
  return picture;
}

struct Resized {
  SamplePicture picture;
  std::vector<int32_t> order;  // the target rows in the order they were given out
};

Resized Resize(const SamplePicture& source, int width, int height) {
  Resized result{{width, height, source.channels, {}}, {}};
  result.picture.samples.assign(static_cast<std::size_t>(width) * height * source.channels, 0);
  LanczosResize resize(
      source.width, source.height, width, height, source.channels, [&](int32_t y, const uint8_t* samples) {
        result.order.push_back(y);
        std::copy(samples, samples + static_cast<std::ptrdiff_t>(width) * source.channels,
                  result.picture.samples.begin() + static_cast<std::ptrdiff_t>(y) * width * source.channels);
      });
  const std::size_t row = static_cast<std::size_t>(source.width) * source.channels;
  for (int y = 0; y < source.height; ++y) resize.AddRow(source.samples.data() + y * row);
  EXPECT_TRUE(resize.Done());
  return result;
}

struct Case {
  const char* what;
  int sourceWidth, sourceHeight, width, height, channels;
};

const Case kCases[] = {
    {"shrink by 1.0 (the same size)", 37, 23, 37, 23, 3},
    {"shrink by 1.5", 60, 45, 40, 30, 3},
    {"shrink by 2", 64, 48, 32, 24, 3},
    {"shrink by 3.7", 74, 37, 20, 10, 3},
    {"shrink by 25", 500, 250, 20, 10, 3},
    {"shrink by 200", 1000, 600, 5, 3, 3},
    {"enlarge by 2", 20, 15, 40, 30, 3},
    {"enlarge by 3.3", 10, 10, 33, 33, 3},
    {"shrink across, enlarge down", 30, 10, 12, 25, 3},
    {"width kept, height shrunk", 16, 40, 16, 9, 3},
    {"1 x 1 enlarged", 1, 1, 5, 7, 3},
    {"1 x 1 kept", 1, 1, 1, 1, 3},
    {"to 1 x 1", 7, 5, 1, 1, 3},
    {"1 x N", 1, 50, 1, 7, 3},
    {"N x 1", 50, 1, 7, 1, 3},
    {"1 x N to N x 1", 1, 9, 4, 1, 3},
    {"gray, shrunk", 60, 45, 23, 17, 1},
    {"gray, enlarged", 9, 6, 31, 20, 1},
    {"gray, 1 x N", 1, 40, 1, 3, 1},
};

TEST(LanczosResize, IsWithinOneOfTheDoublePrecisionFilterInEverySample) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const SamplePicture source = TestPicture(c.sourceWidth, c.sourceHeight, c.channels);
    const SamplePicture expected = ReferenceLanczos(source, c.width, c.height);
    const Resized got = Resize(source, c.width, c.height);
    ASSERT_EQ(got.picture.samples.size(), expected.samples.size());
    int worst = 0;
    std::size_t off = 0;
    for (std::size_t i = 0; i < expected.samples.size(); ++i) {
      const int difference = std::abs(int{got.picture.samples[i]} - int{expected.samples[i]});
      worst = std::max(worst, difference);
      off += difference != 0;
    }
    EXPECT_LE(worst, 1) << off << " of " << expected.samples.size() << " samples differ";
    // Every target row once, top to bottom.
    ASSERT_EQ(got.order.size(), static_cast<std::size_t>(c.height));
    for (int y = 0; y < c.height; ++y) EXPECT_EQ(got.order[static_cast<std::size_t>(y)], y);
  }
}

TEST(LanczosResize, KeepsAPictureOfTheSameSizeExactly) {
  const SamplePicture source = TestPicture(29, 17, 3);
  EXPECT_EQ(Resize(source, 29, 17).picture.samples, source.samples);
}

// A flat picture stays flat whatever the factor: the weights of every target sample sum to exactly 1.
TEST(LanczosResize, KeepsAFlatPictureFlat) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    for (const uint8_t level : {0, 1, 128, 254, 255}) {
      SamplePicture flat{c.sourceWidth, c.sourceHeight, c.channels, {}};
      flat.samples.assign(static_cast<std::size_t>(c.sourceWidth) * c.sourceHeight * c.channels, level);
      const Resized got = Resize(flat, c.width, c.height);
      EXPECT_EQ(got.picture.samples, std::vector<uint8_t>(got.picture.samples.size(), level)) << int{level};
    }
  }
}

TEST(LanczosResize, GivesNothingForAnEmptyTarget) {
  const SamplePicture source = TestPicture(8, 8, 3);
  for (const auto& [width, height] : {std::pair{0, 5}, {5, 0}, {0, 0}}) {
    int rows = 0;
    LanczosResize resize(8, 8, width, height, 3, [&](int32_t, const uint8_t*) { ++rows; });
    EXPECT_TRUE(resize.Done());
    for (int y = 0; y < 8; ++y) resize.AddRow(source.samples.data() + y * 24);
    EXPECT_EQ(rows, 0);
  }
}

}  // namespace
}  // namespace fenmora
