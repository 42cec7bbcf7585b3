#pragma once

#include <QImage>

#include "workspace/pixels/raster.h"

namespace fenmora::ui {

// A QImage over the raster's own pixels, without copying them. The image is only valid while the raster
// lives and is not written to; use it to paint and let it go.
QImage RasterImage(const Raster& raster);

}  // namespace fenmora::ui
