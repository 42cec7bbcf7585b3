/*
 * Sniffs the format from the first bytes, has the matching decoder read the header and maps the
 * result onto a JpegHeader, so that callers handle one type. Whatever is not HEIF, PNG or WebP
 * goes to libjpeg.
 */
#include "workspace/formats/photo_header.h"

#include <utility>

#include "workspace/formats/heif/heif_decoder.h"
#include "workspace/formats/not_a_photo.h"
#include "workspace/formats/png/png_decoder.h"
#include "workspace/formats/webp/webp_decoder.h"

namespace fenmora {
namespace {

// The facts every decoder shares, from a PNG's or a WebP's header.
template <typename Header>
JpegHeader SharedFacts(Header& header) {
  JpegHeader facts;
  facts.width = header.width;
  facts.height = header.height;
  facts.orientation = header.orientation;
  // Moved, not copied: the header passed in gives up its profile.
  facts.profile = std::move(header.profile);
  return facts;
}

}  // namespace

PhotoHeader ReadPhotoHeader(const uint8_t* data, std::size_t size, const std::string& fileName) {
  PhotoHeader photo;
  photo.format = SniffPhotoFormat(data, size);
  switch (photo.format) {
    case PhotoFormat::Heif: {
      HeifHeader heif = ReadHeifHeader(data, size, fileName);
      // No orientation is set here: the size is already upright, so the field keeps its default.
      photo.header.width = heif.width;
      photo.header.height = heif.height;
      photo.header.profile = {std::move(heif.colour.iccProfile), ColourKind::Rgb};
      return photo;
    }
    case PhotoFormat::Png: {
      PngHeader png = ReadPngHeader(data, size, fileName);
      photo.header = SharedFacts(png);
      return photo;
    }
    case PhotoFormat::Webp: {
      WebpHeader webp = ReadWebpHeader(data, size, fileName);
      photo.header = SharedFacts(webp);
      return photo;
    }
    case PhotoFormat::Jpeg:
    case PhotoFormat::Unknown:
      break;
  }
  // An Unknown file is labelled Jpeg too; if libjpeg fails on it, ReadWithLibjpeg sniffs the bytes
  // again to choose the error.
  photo.format = PhotoFormat::Jpeg;
  photo.header = ReadWithLibjpeg(data, size, [&] { return ReadJpegHeader(data, size); });
  return photo;
}

}  // namespace fenmora
