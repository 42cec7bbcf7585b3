#pragma once

#include <cstddef>
#include <cstdint>

#include "workspace/exif_orientation.h"
#include "workspace/raster.h"

namespace fenmora {

// The header facts of a photo, as it stands upright: width and height are swapped for Exif orientations 5
// to 8.
struct JpegHeader {
  int32_t width = 0;
  int32_t height = 0;
  Orientation orientation = 1;
  bool grayscale = false;
  bool progressive = false;
};

// Reads the frame header of the JPEG bytes. Throws Error("Erreur JPEG #n") on anything libjpeg rejects.
JpegHeader ReadJpegHeader(const uint8_t* data, std::size_t size);

// Decodes the JPEG bytes at full size into a new raster: 24-bit colour, or 8-bit with a palette of at most
// 236 colours for grayscale files and for displays of 8 bits or fewer. CMYK and YCCK files are converted to
// colour. Throws Error("Erreur JPEG #n"), Error("Mémoire insuffisante") or one of our input-limit errors.
Raster DecodeJpeg(const uint8_t* data, std::size_t size, int displayDepth);

}  // namespace fenmora
