#pragma once

#include "workspace/formats/jpeg/exif_orientation.h"
#include "workspace/pixels/raster.h"

namespace fenmora {

// The upright picture of a 24-bit raster stored as `orientation` says (sides swapped for orientations 5 to
// 8): a new raster, or `stored` itself when it is upright. For decoders whose library gives a whole picture
// rather than rows to place one by one (PNG, WebP); the memory budget must allow a second raster.
Raster TurnedUpright(const Raster& stored, Orientation orientation);

}  // namespace fenmora
