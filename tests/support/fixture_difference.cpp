/*
 * Compares a raster pixel by pixel with the colour FixtureColour computes for the same coordinates
 * and keeps the largest absolute channel gap, so a single badly wrong pixel shows even when the
 * rest match.
 */
#include "tests/support/fixture_difference.h"

#include <algorithm>
#include <cstdlib>

#include "tests/support/jpeg_fixtures.h"

namespace fenmora::test_support {

int WorstDifference(const Raster& raster, int columns, int rows) {
  int worst = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      uint8_t want[3];
      FixtureColour(x, y, want);
      const Rgb got = raster.PixelColour(x, y);
      worst = std::max(
          {worst, std::abs(got.red - want[0]), std::abs(got.green - want[1]), std::abs(got.blue - want[2])});
    }
  }
  return worst;
}

int WorstDifference(const Raster& raster) {
  return WorstDifference(raster, raster.Width(), raster.Height());
}

}  // namespace fenmora::test_support
