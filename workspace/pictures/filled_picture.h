#pragma once

#include "screens/fill_crop.h"
#include "screens/phone_screens.h"
#include "workspace/pixels/raster.h"

namespace fenmora {

// The fill picture point-sampled from a photo decoded whole and upright: the screen's size, each pixel the
// one NearestIndices takes within the photo's fill part at `focus` (FillCrop). These are the pixels the
// batch samples from the stored rows, so after the same colour conversion the files are the same. A 24-bit
// raster whatever the photo's; empty for an empty photo or screen.
Raster PointSampledFill(const Raster& upright, ScreenBox screen, FillFocus focus);

}  // namespace fenmora
