#pragma once

#include <cstdint>
#include <vector>

#include "workspace/pixels/raster.h"

namespace fenmora {

// Encodes the raster as an 8-bit RGB PNG file (lossless: it decodes to the raster's very colours), with an
// eXIf chunk holding `exif` when it is not empty. A raster with a side of 0 encodes to nothing. Throws Error
// (messages::kPictureNotEncoded) with libspng's reason.
std::vector<uint8_t> EncodePng(const Raster& raster, const std::vector<uint8_t>& exif);

// The TIFF block of the PNG's first eXIf chunk, as it stands; empty when there is none.
std::vector<uint8_t> ReadPngExif(const uint8_t* data, std::size_t size);

}  // namespace fenmora
