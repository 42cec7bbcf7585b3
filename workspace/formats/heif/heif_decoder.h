#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "workspace/pixels/raster.h"

namespace fenmora {

// How a HEIF photo's primary image describes its colours. The colour transform works from these; the
// decoder hands the pixels over as libheif gives them.
struct HeifColour {
  std::vector<uint8_t> iccProfile;  // the raw ICC profile's bytes; empty when the file has none
  bool hasNclx = false;             // whether an nclx colour box gives the code points below
  // ISO/IEC 23091-2 code points; 2 means unspecified. Primaries 1 are BT.709's, which sRGB shares.
  int colourPrimaries = 2;
  int transferCharacteristics = 2;
  int matrixCoefficients = 2;
  bool fullRange = false;
};

// The header facts of a HEIF photo's primary image as it stands upright: libheif applies the file's
// rotation (irot), mirror (imir) and crop (clap) itself, so the orientation is always upright and an Exif
// tag inside the file is not applied again.
struct HeifHeader {
  int32_t width = 0;
  int32_t height = 0;
  bool hasAlpha = false;  // an alpha channel is ignored: the photo is shown as its colour channels
  int bitDepth = 8;       // of the stored luma; the decode always gives 8 bits a channel
  HeifColour colour;
};

// Reads the container and the primary image's facts; no pixel is decoded. Throws Error("Erreur HEIF dans le
// fichier <fileName> : <reason>") when libheif refuses the file (its reason), or when the primary image's
// header gives no size (ours).
HeifHeader ReadHeifHeader(const uint8_t* data, std::size_t size, const std::string& fileName);

// The TIFF block of the primary image's Exif item, as the file stores it; empty when there is none or the
// file cannot be read.
std::vector<uint8_t> ReadHeifExif(const uint8_t* data, std::size_t size);

// Decodes the primary image, as libheif does with its default options, into a new 24-bit raster of the
// upright size. A photo whose decode would take more than the memory budget is refused with
// Error("Mémoire insuffisante") before libheif allocates anything for its pixels; libheif's own failures
// throw as ReadHeifHeader.
Raster DecodeHeif(const uint8_t* data, std::size_t size, const std::string& fileName);

// The listed rows (ascending, distinct, below the height) of DecodeHeif's raster, and only those: a raster
// of `rows.size()` rows. The whole image is still decoded (libheif has no partial decode), so it fails where
// DecodeHeif fails, with the same error, but no full-size raster of ours is made.
Raster DecodeHeifRows(const uint8_t* data, std::size_t size, const std::string& fileName,
                      const std::vector<int32_t>& rows);

// A stored thumbnail of a HEIF photo's primary image, decoded as libheif decodes it (its own rotation, mirror
// and crop applied), in 8-bit RGB, and its colours: its own ICC profile, else the primary image's.
struct HeifThumbnail {
  Raster raster;
  HeifColour colour;
};

// Whether a thumbnail of width x height has the upright shape of a width x height primary image: each of its
// sides within one pixel of the primary's scaled by one factor.
bool HasPhotoShape(int32_t thumbnailWidth, int32_t thumbnailHeight, int32_t photoWidth, int32_t photoHeight);

// Decodes the smallest of the primary image's stored thumbnails that has its upright shape (HasPhotoShape)
// and whose upright size `largeEnough` accepts. Nothing when none does, or when the one chosen cannot be
// decoded: the caller then decodes the photo, as it would without thumbnails. Fails as ReadHeifHeader when
// the file cannot be read.
std::optional<HeifThumbnail> DecodeHeifThumbnail(const uint8_t* data, std::size_t size,
                                                 const std::string& fileName,
                                                 const std::function<bool(int32_t, int32_t)>& largeEnough);

// The memory libheif's own buffers take while it decodes a width x height photo: the compressed planes, the
// decoded YCbCr planes (16 bits a sample for a 10-bit photo) and the RGB image it converts them to.
std::size_t HeifDecodeMemory(int32_t width, int32_t height);

// Refuses with Error("Mémoire insuffisante") the decode of a width x height photo, of which the caller keeps
// `ourBytes`, when it would not fit the memory budget. DecodeHeif and DecodeHeifRows decide this way before
// libheif allocates anything; a caller that works on the photo's size first (the batch's sampling) asks
// the same before it does, so that a side of a billion pixels is refused at once, the same way.
void CheckHeifDecodeMemory(int32_t width, int32_t height, std::size_t ourBytes);

}  // namespace fenmora
