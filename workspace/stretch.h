#pragma once

#include "workspace/raster.h"

namespace fenmora {

enum class StretchMode {
  PointSample,  // every target pixel takes one source pixel's colour, nothing is averaged
  Halftone,     // every target pixel takes the average of the source pixels it covers
};

// The mode a draw uses: averaging only on a display of 8 bits or fewer that has fewer bits than the source.
StretchMode StretchModeFor(int displayDepth, const Raster& source);

// Draws all of `source` into `rect` of `target` (clipped to the target), turning palette indices into colours
// when the formats differ. The target keeps its format; an 8-bit target takes indices from an 8-bit source.
void StretchDraw(Raster& target, Rect rect, const Raster& source, StretchMode mode);

// Copies `sourceRect` of `source` to `target` at (targetLeft, targetTop), one to one. Only the part that lies
// inside both rasters is copied; nothing outside either is read or written.
void CopyRect(Raster& target, int32_t targetLeft, int32_t targetTop, const Raster& source, Rect sourceRect);

}  // namespace fenmora
