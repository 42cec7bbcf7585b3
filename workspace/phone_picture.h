#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "workspace/jpeg/jpeg_decoder.h"

namespace fenmora {

// A photo read whole, with its header facts.
struct PhotoFile {
  std::vector<uint8_t> bytes;
  JpegHeader header;
};

// Reads the photo and its header. Throws the Error the window's Load would show at that point.
PhotoFile ReadPhotoFile(const std::string& fileName);

// About how many bytes making the phone picture for `modelName` takes besides the photo's own bytes.
std::size_t PhonePictureMemory(const PhotoFile& photo, const std::string& modelName);

// The JPEG file that the window saves for `modelName` from this photo (Load, Transform with that name, Save,
// on a display of more than 8 bits per pixel), byte for byte. Throws the Error the window would show instead,
// the "nothing to save" one when a fitted side is 0, with the side that is 0 as its cause. Only the rows that
// the point sampling reads are decoded: no full-size raster is made, so a photo too large for the window's
// memory check can still be adapted.
std::vector<uint8_t> EncodePhonePicture(const PhotoFile& photo, const std::string& modelName);

}  // namespace fenmora
