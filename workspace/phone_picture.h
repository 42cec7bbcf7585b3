#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "workspace/jpeg/jpeg_decoder.h"
#include "workspace/photo_format.h"

namespace fenmora {

// A photo read whole, with its header facts. A HEIF photo's facts are those of its upright primary image.
struct PhotoFile {
  std::string name;
  std::vector<uint8_t> bytes;
  PhotoFormat format = PhotoFormat::Jpeg;  // HEIF, or JPEG for anything else (libjpeg decides)
  JpegHeader header;
};

// Reads the photo and its header. Throws the Error the window's Load would show at that point.
PhotoFile ReadPhotoFile(const std::string& fileName);

// About how many bytes making the phone picture for `modelName` takes besides the photo's own bytes.
std::size_t PhonePictureMemory(const PhotoFile& photo, const std::string& modelName);

// The JPEG file that the window saves for `modelName` from this photo (Load, Transform with that name, Save,
// on a display of more than 8 bits per pixel), byte for byte. Throws the Error the window would show instead,
// the "nothing to save" one when a fitted side is 0. Only the rows that the point sampling reads are decoded:
// no full-size raster is made, so a photo too large for the window's memory check can still be adapted.
std::vector<uint8_t> EncodePhonePicture(const PhotoFile& photo, const std::string& modelName);

}  // namespace fenmora
