#pragma once

#include <cstdint>
#include <vector>

#include "workspace/pixels/raster.h"

namespace fenmora {

// How a picture's JPEG file is written. The defaults give the program's own file: a baseline JFIF file at
// quality 90 with libjpeg's defaults otherwise.
struct JpegSettings {
  int quality = 90;          // 1 to 100, libjpeg's scale, quantisation tables limited to baseline's 8 bits
  bool optimize = false;     // Huffman tables made for this picture: the same pixels in fewer bytes
  bool progressive = false;  // libjpeg's simple progression
  // A TIFF block written as an APP1 "Exif" segment after the JFIF one, when not empty (at most 65527 bytes).
  std::vector<uint8_t> exif;
};

// Encodes the raster as a JPEG file, appending to `encoded`. A raster with a side of 0 encodes to nothing.
// Throws Error("Erreur JPEG #n") and leaves `encoded` empty on failure.
void EncodeJpeg(const Raster& raster, const JpegSettings& settings, std::vector<uint8_t>& encoded);

// The program's own file (JpegSettings' defaults).
void EncodeJpeg(const Raster& raster, std::vector<uint8_t>& encoded);

// A row of the raster as 8-bit RGB: its own pixels for a 24-bit raster, else the palette's colours written
// into `buffer` (3 bytes a pixel). An index past the palette is black.
const uint8_t* RgbRowOf(const Raster& raster, int32_t y, uint8_t* buffer);

}  // namespace fenmora
