#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/formats/photo_format.h"

namespace fenmora {

// A photo's format and header facts, read the one way the window's load and the batch both read them.
struct PhotoHeader {
  PhotoFormat format = PhotoFormat::Jpeg;  // HEIF, PNG, WebP, or JPEG for anything else (libjpeg decides)
  JpegHeader header;
};

// A HEIF photo's facts come from libheif (upright, with its ICC profile for RGB pixels; `fileName` is named
// in its errors), a PNG's from libspng and a WebP's from libwebp (upright size, the orientation their Exif
// data gives, their profile), anything else's from libjpeg. Throws the Error the decoder gives.
PhotoHeader ReadPhotoHeader(const uint8_t* data, std::size_t size, const std::string& fileName);

}  // namespace fenmora
