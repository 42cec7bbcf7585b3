#pragma once

#include <cstdint>
#include <vector>

#include "workspace/pixels/raster.h"

namespace fenmora {

// Encodes the raster as a baseline JFIF file at quality 90 with libjpeg's defaults otherwise, appending to
// `encoded`. A raster with a side of 0 encodes to nothing. Throws Error("Erreur JPEG #n") and leaves
// `encoded` empty on failure.
void EncodeJpeg(const Raster& raster, std::vector<uint8_t>& encoded);

}  // namespace fenmora
