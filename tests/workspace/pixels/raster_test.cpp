/*
 * Checks how rasters copy, share and refuse pixels. Channels are written as raw bytes through
 * MutableScanLine, three to a pixel with red first, and read back through ScanLine, or through
 * PixelColour where a palette has to be looked up. The CopyRect tests use rasters one row high, so
 * row 0 shows the whole result.
 */
#include "workspace/pixels/raster.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "base/messages.h"
#include "tests/support/error_text.h"

namespace fenmora {
namespace {

std::vector<int> Reds(const Raster& raster) {
  std::vector<int> reds;
  for (int x = 0; x < raster.Width(); ++x) reds.push_back(raster.PixelColour(x, 0).red);
  return reds;
}

TEST(CopyRect, CopiesOnlyWhatLiesInsideBothRasters) {
  Raster source(4, 1);
  for (int x = 0; x < 4; ++x) source.MutableScanLine(0)[3 * x] = static_cast<uint8_t>(10 + x);
  // Rects are left, top, right, bottom, the last two exclusive. A clipped column still takes up
  // its place: from -1 to 2, column -1 has no pixel, so target column 0 keeps its 0 and reds 10
  // and 11 land in columns 1 and 2.
  const struct {
    const char* why;
    Rect from;
    std::vector<int> expected;
  } cases[] = {
      {"inside", {1, 0, 4, 1}, {11, 12, 13}},
      {"past the right edge", {2, 0, 5, 1}, {12, 13, 0}},
      {"before the left edge", {-1, 0, 2, 1}, {0, 10, 11}},
      {"wholly outside", {7, 0, 10, 1}, {0, 0, 0}},
      {"below", {0, 3, 3, 4}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Raster target(3, 1);
    CopyRect(target, 0, 0, source, c.from);
    EXPECT_EQ(Reds(target), c.expected);
  }
}

TEST(CopyRect, AnEightBitSourceGivesItsPaletteColoursAndAColourSourceLeavesAnEightBitTarget) {
  Raster indexed(2, 1, PixelFormat::Indexed8);
  indexed.SetPalette({{10, 20, 30}, {200, 100, 50}});
  indexed.MutableScanLine(0)[0] = 1;
  Raster colour(2, 1);
  CopyRect(colour, 0, 0, indexed, {0, 0, 2, 1});
  EXPECT_EQ(colour.PixelColour(0, 0), (Rgb{200, 100, 50}));
  EXPECT_EQ(colour.PixelColour(1, 0), (Rgb{10, 20, 30}));
  CopyRect(indexed, 0, 0, colour, {0, 0, 2, 1});
  EXPECT_EQ(indexed.ScanLine(0)[0], 1);
  EXPECT_EQ(indexed.ScanLine(0)[1], 0);
}

TEST(Raster, CopiesSharePixelsUntilOneWrites) {
  Raster a(3, 2);
  a.MutableScanLine(0)[0] = 7;
  Raster b = a;
  EXPECT_TRUE(b.SharesPixelsWith(a));
  b.MutableScanLine(0)[0] = 9;
  EXPECT_FALSE(b.SharesPixelsWith(a));
  EXPECT_EQ(a.ScanLine(0)[0], 7);
  EXPECT_EQ(b.ScanLine(0)[0], 9);
}

// What the bad-input table's huge-header row relies on, on any machine: a raster refused its pixels keeps its
// old ones.
TEST(Raster, ARasterRefusedItsPixelsStaysAsItWas) {
  Raster raster(4, 3);
  // Byte 11 is the last of a row of 4 pixels at 3 bytes, so the check covers the far end of the
  // old pixels.
  raster.MutableScanLine(2)[11] = 7;
  const int32_t side = std::numeric_limits<int32_t>::max();
  EXPECT_EQ(test_support::ErrorOf([&] { raster.Resize(side, side); }), messages::kOutOfMemory);
  EXPECT_EQ(raster.Width(), 4);
  EXPECT_EQ(raster.Height(), 3);
  EXPECT_EQ(raster.ScanLine(2)[11], 7);
}

}  // namespace
}  // namespace fenmora
