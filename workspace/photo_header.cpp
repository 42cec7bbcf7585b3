/*
 * Picks the header reader by the photo's first bytes and gives the result in JPEG header form, so
 * callers handle one type.
 */
#include "workspace/photo_header.h"

#include <utility>

#include "workspace/heif/heif_decoder.h"

namespace fenmora {

PhotoHeader ReadPhotoHeader(const uint8_t* data, std::size_t size, const std::string& fileName) {
  PhotoHeader photo;
  if (SniffPhotoFormat(data, size) != PhotoFormat::Heif) {
    photo.header = ReadJpegHeader(data, size);
    return photo;
  }
  HeifHeader heif = ReadHeifHeader(data, size, fileName);
  photo.format = PhotoFormat::Heif;
  photo.header.width = heif.width;
  photo.header.height = heif.height;
  // The fields not set here, such as grayscale and progressive, keep their defaults.
  photo.header.profile = {std::move(heif.colour.iccProfile), ColourKind::Rgb};
  return photo;
}

}  // namespace fenmora
