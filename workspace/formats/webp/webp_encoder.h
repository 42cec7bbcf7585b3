#pragma once

#include <cstdint>
#include <vector>

#include "workspace/pixels/raster.h"

namespace fenmora {

// Encodes the raster as a lossy WebP file at `quality` (0 to 100) with libwebp's default settings otherwise,
// as cwebp -q does, and an EXIF chunk holding `exif` when it is not empty. A raster with a side of 0 encodes
// to nothing. Throws Error (messages::kPictureNotEncoded) with libwebp's reason (a side past 16383, say).
std::vector<uint8_t> EncodeWebp(const Raster& raster, int quality, const std::vector<uint8_t>& exif);

}  // namespace fenmora
