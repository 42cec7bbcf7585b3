#pragma once

#include <cstdint>
#include <vector>

#include "workspace/pixels/raster.h"

namespace fenmora {

enum class StretchMode {
  PointSample,  // every target pixel takes one source pixel's colour, nothing is averaged
  Halftone,     // every target pixel takes the average of the source pixels it covers
};

// The source index that each of `count` target positions spread over `sourceSize` point-samples: the source
// pixel under the target pixel's centre, so the mapping is a nearest-pixel one spanning the whole source.
std::vector<int32_t> NearestIndices(int32_t count, int32_t sourceSize);

// The mode a draw uses: averaging only on a display of 8 bits or fewer that has fewer bits than the source.
StretchMode StretchModeFor(int displayDepth, const Raster& source);

// Draws all of `source` into `rect` of `target` (clipped to the target), turning palette indices into colours
// when the formats differ. The target keeps its format. An 8-bit target takes only an 8-bit source's indices,
// point-sampled: it has no palette to match colours to, and every other draw leaves it as it was. (The
// program draws into 24-bit targets only: its produced pictures.)
void StretchDraw(Raster& target, Rect rect, const Raster& source, StretchMode mode);

}  // namespace fenmora
