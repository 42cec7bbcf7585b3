/*
 * Checks which source pixels StretchDraw picks or averages for each target pixel, and which mode
 * StretchModeFor chooses. Sources carry recognisable reds or indices, so the expected lists can be
 * read as source columns. The remaining cases cover clipping, palette lookup and the pairs of
 * formats that leave an 8-bit target unchanged.
 */
#include "workspace/pixels/stretch.h"

#include <gtest/gtest.h>

#include <vector>

namespace fenmora {
namespace {

// A one-row raster whose pixel i has red i, so a stretched pixel's red names the source column it came from.
Raster Row(int width) {
  Raster raster(width, 1);
  for (int x = 0; x < width; ++x) raster.MutableScanLine(0)[3 * x] = static_cast<uint8_t>(x);
  return raster;
}

std::vector<int> Reds(const Raster& raster) {
  std::vector<int> reds;
  for (int x = 0; x < raster.Width(); ++x) reds.push_back(raster.PixelColour(x, 0).red);
  return reds;
}

TEST(StretchDraw, PointSamplingRepeatsOrDropsWholeColumnsAcrossTheWholeSource) {
  // Each target pixel takes the source column under its centre: column (2 * i + 1) * from / (2 *
  // to), rounded down. For 5 -> 2 that is 5 / 4 = 1 and 15 / 4 = 3; for 10 -> 1 it is 10 / 2 = 5.
  // Sampling at the left edge instead would give 0 and 2, and 0.
  const struct {
    int from, to;
    std::vector<int> columns;
  } cases[] = {
      {4, 8, {0, 0, 1, 1, 2, 2, 3, 3}},
      {8, 4, {1, 3, 5, 7}},
      {3, 3, {0, 1, 2}},
      {5, 2, {1, 3}},
      {1, 3, {0, 0, 0}},
      {10, 1, {5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    Raster target(c.to, 1);
    StretchDraw(target, {0, 0, c.to, 1}, Row(c.from), StretchMode::PointSample);
    EXPECT_EQ(Reds(target), c.columns);
  }
}

TEST(StretchDraw, DrawsOnlyInsideTheTargetAndTheRectangle) {
  Raster target(6, 1);
  for (int x = 0; x < 6; ++x) target.MutableScanLine(0)[3 * x] = 99;
  // The scale comes from the whole rectangle, not its visible part: 8 columns into 2..10 is one to
  // one, so columns 0 to 3 fill 2 to 5 and the rest are cut off. Scaling to the 4 visible pixels
  // would give 1, 3, 5, 7.
  StretchDraw(target, {2, 0, 10, 1}, Row(8), StretchMode::PointSample);
  EXPECT_EQ(Reds(target), (std::vector<int>{99, 99, 0, 1, 2, 3}));
}

TEST(StretchDraw, AnEightBitSourceContributesItsPaletteColours) {
  Raster source(2, 1, PixelFormat::Indexed8);
  source.SetPalette({{10, 20, 30}, {200, 100, 50}});
  // The indices run against the palette's order, so a draw that ignored them would show the two
  // colours swapped.
  source.MutableScanLine(0)[0] = 1;
  source.MutableScanLine(0)[1] = 0;
  Raster target(4, 1);
  StretchDraw(target, {0, 0, 4, 1}, source, StretchMode::PointSample);
  EXPECT_EQ(target.PixelColour(0, 0), (Rgb{200, 100, 50}));
  EXPECT_EQ(target.PixelColour(1, 0), (Rgb{200, 100, 50}));
  EXPECT_EQ(target.PixelColour(3, 0), (Rgb{10, 20, 30}));
}

TEST(StretchModeFor, AveragesOnlyOnSmallDisplaysWithDeeperSources) {
  const Raster colour(1, 1), indexed(1, 1, PixelFormat::Indexed8);
  // The mode depends on the display's depth against the source's: 8 bits for 24 and 4 for 8
  // average, while an equal or greater depth samples points.
  EXPECT_EQ(StretchModeFor(24, colour), StretchMode::PointSample);
  EXPECT_EQ(StretchModeFor(32, indexed), StretchMode::PointSample);
  EXPECT_EQ(StretchModeFor(8, colour), StretchMode::Halftone);
  EXPECT_EQ(StretchModeFor(8, indexed), StretchMode::PointSample);
  EXPECT_EQ(StretchModeFor(4, indexed), StretchMode::Halftone);
}

TEST(StretchDraw, HalftoneAveragesTheCoveredPixels) {
  Raster source(2, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      // A checkerboard of two black and two white pixels: the mean is 510 / 4 = 127.5, which must
      // round up to 128. Truncating would give 127.
      const uint8_t v = (x + y) % 2 ? 255 : 0;
      uint8_t* p = source.MutableScanLine(y) + 3 * x;
      p[0] = p[1] = p[2] = v;
    }
  }
  Raster target(1, 1);
  StretchDraw(target, {0, 0, 1, 1}, source, StretchMode::Halftone);
  EXPECT_EQ(target.PixelColour(0, 0), (Rgb{128, 128, 128}));
}

TEST(StretchDraw, AnEightBitTargetTakesOnlyAnEightBitSourcesIndices) {
  Raster indexed(2, 1, PixelFormat::Indexed8);
  // No palette is set here: between two 8-bit rasters the indices themselves are copied, not the
  // colours they stand for.
  indexed.MutableScanLine(0)[0] = 5;
  indexed.MutableScanLine(0)[1] = 6;
  Raster target(4, 1, PixelFormat::Indexed8);
  StretchDraw(target, {0, 0, 4, 1}, indexed, StretchMode::PointSample);
  EXPECT_EQ(std::vector<int>(target.ScanLine(0), target.ScanLine(0) + 4), (std::vector<int>{5, 5, 6, 6}));
  // Colours it has no palette for leave it as it was, as does averaging.
  StretchDraw(target, {0, 0, 4, 1}, Row(4), StretchMode::PointSample);
  StretchDraw(target, {0, 0, 4, 1}, indexed, StretchMode::Halftone);
  EXPECT_EQ(std::vector<int>(target.ScanLine(0), target.ScanLine(0) + 4), (std::vector<int>{5, 5, 6, 6}));
}

}  // namespace
}  // namespace fenmora
