#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "workspace/colour/embedded_profile.h"
#include "workspace/formats/jpeg/exif_orientation.h"
#include "workspace/pixels/raster.h"

namespace fenmora {

// The header facts of a photo, as it stands upright: width and height are swapped for Exif orientations 5
// to 8.
struct JpegHeader {
  int32_t width = 0;
  int32_t height = 0;
  Orientation orientation = Orientation::Upright;
  bool grayscale = false;
  bool progressive = false;
  // The ICC profile of the APP2 "ICC_PROFILE" chunks as libjpeg reassembles them (empty when there is none,
  // when its chunks do not make a whole profile, or when it is larger than kMaxProfileBytes), and the kind of
  // pixels the file stores.
  EmbeddedProfile profile;
};

// Reads the frame header of the JPEG bytes. Throws Error("Erreur JPEG #n") on anything libjpeg rejects.
JpegHeader ReadJpegHeader(const uint8_t* data, std::size_t size);

// Refuses, with Error("The JPEG file is too small for the picture size it claims"), bytes whose scan data
// cannot hold the picture their header claims: what every decode checks first, for a caller that must decide
// on the file's bytes before it allocates anything for the picture's size. Throws as ReadJpegHeader.
void CheckJpegSizeClaim(const uint8_t* data, std::size_t size);

// Decodes the JPEG bytes at full size into a new raster: 24-bit colour, or 8-bit with a palette of at most
// 236 colours for grayscale files and for displays of 8 bits or fewer. CMYK and YCCK files are converted to
// colour: through their CMYK profile to sRGB when they carry one that Little CMS takes and the raster is
// 24-bit, else by formula. Every other file's pixels are given as stored, whatever its profile. Throws
// Error("Erreur JPEG #n"), Error("Mémoire insuffisante") or one of our input-limit errors.
Raster DecodeJpeg(const uint8_t* data, std::size_t size, int displayDepth);

// Decodes only the listed rows (ascending, distinct, below the height) of the raster as the file stores it,
// before any Exif turn, as DecodeJpeg gives them on a display of more than 8 bits per pixel (a CMYK file's
// through its profile): a raster of `rows.size()` rows of 24-bit colour, or for a grayscale file 8-bit with
// DecodeJpeg's palette. The rows
// between are skipped where no later row depends on them (a grayscale file's quantisation carries from row to
// row, so its rows are decoded down to the last one listed), and no full-size raster is made. The whole file
// is still read, so the decode fails where DecodeJpeg would, with the same error.
Raster DecodeJpegRows(const uint8_t* data, std::size_t size, const std::vector<int32_t>& rows);

// The side of a photo decoded at libjpeg's DCT scale scale/8 (scale 1 to 8): side * scale / 8, rounded up.
int32_t ScaledSide(int32_t side, int scale);

// Decodes the JPEG bytes at libjpeg's DCT scale scale/8 (scale 1 to 8; sides as ScaledSide gives them) into a
// new raster standing upright (the Exif orientation applied while decoding, as DecodeJpeg does): 24-bit
// colour, a CMYK file's converted as DecodeJpegRows converts them, or for a grayscale file its plain 8-bit
// samples, as an 8-bit raster whose palette maps each sample to its own gray (no quantising). The settings
// are otherwise DecodeJpeg's (block smoothing, the accurate integer DCT, fancy upsampling). Throws as
// DecodeJpeg.
Raster DecodeJpegScaled(const uint8_t* data, std::size_t size, int scale);

// About how much memory DecodeJpegScaled takes at `scale`, its raster included, besides the file's bytes.
// Throws as ReadJpegHeader.
std::size_t JpegScaledMemory(const uint8_t* data, std::size_t size, int scale);

// About how much memory DecodeJpegRows takes for `rowCount` rows, besides the file's bytes. Throws as
// ReadJpegHeader.
std::size_t JpegRowsMemory(const uint8_t* data, std::size_t size, std::size_t rowCount);

}  // namespace fenmora
