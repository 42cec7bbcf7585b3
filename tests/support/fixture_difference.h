#pragma once

#include "workspace/pixels/raster.h"

namespace fenmora::test_support {

// The largest difference of any channel between the raster's top-left `columns` x `rows` pixels and the
// colours the fixtures paint there (FixtureColour).
int WorstDifference(const Raster& raster, int columns, int rows);

// The same over the whole raster.
int WorstDifference(const Raster& raster);

}  // namespace fenmora::test_support
