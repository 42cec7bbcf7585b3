#include "workspace/pictures/phone_picture.h"

#include "base/error.h"
#include "base/messages.h"
#include "screens/fill_crop.h"
#include "screens/phone_screens.h"
#include "workspace/formats/heif/heif_decoder.h"
#include "workspace/formats/jpeg/exif_orientation.h"
#include "workspace/formats/jpeg/jpeg_encoder.h"
#include "workspace/formats/not_a_photo.h"
#include "workspace/formats/photo_header.h"
#include "workspace/formats/png/png_decoder.h"
#include "workspace/formats/webp/webp_decoder.h"
#include "workspace/pictures/photo_colours.h"
#include "workspace/pictures/smooth_picture.h"
#include "workspace/pixels/stretch.h"
#include "workspace/system/file_io.h"

namespace fenmora {
namespace {

// The picture's size: the screen's for a fill, else the photo's fitted size.
FittedSize PictureSize(const JpegHeader& header, const PictureTarget& target) {
  if (target.fill) return {target.screen.ScreenWidth, target.screen.ScreenHeight};
  return FitToScreen(header.width, header.height, target.screen);
}

// The part of the upright photo that the picture is sampled from: all of it for a fit.
CropRect SampledPart(const JpegHeader& header, const PictureTarget& target) {
  if (target.fill) return FillCrop(header.width, header.height, target.screen);
  return {0, 0, header.width, header.height};
}

// The upright index that each of `count` picture positions takes within a part of `size` starting at `start`.
std::vector<int32_t> SampledIndices(int32_t count, int32_t start, int32_t size) {
  std::vector<int32_t> indices = NearestIndices(count, size);
  for (int32_t& index : indices) index += start;
  return indices;
}

// Where each pixel of the phone picture comes from in the photo's raster as the file stores it: the upright
// pixel that the point sampling takes, turned back by the Exif orientation. Its memory grows with the
// picture's sides, not their product, so a screen of 8192 x 8192 costs no more than its picture.
struct Sampling {
  FittedSize size;
  std::vector<int32_t> columns;  // the upright column of each picture column
  std::vector<int32_t> rows;     // the upright row of each picture row
  Orientation orientation = Orientation::Upright;
  int32_t storedWidth = 0;
  int32_t storedHeight = 0;
  std::vector<int32_t> storedRows;  // the stored rows the picture's pixels lie on, ascending
  std::vector<int32_t> rowPlace;    // for each stored row, its place in storedRows (-1 when not there)

  StoredPoint StoredPointAt(int32_t x, int32_t y) const {
    return StoredPointOf(orientation, columns[x], rows[y], storedWidth, storedHeight);
  }
};

Sampling SamplingFor(const JpegHeader& header, const PictureTarget& target) {
  Sampling sampling;
  sampling.size = PictureSize(header, target);
  const CropRect part = SampledPart(header, target);
  sampling.columns = SampledIndices(sampling.size.FittedWidth, part.left, part.width);
  sampling.rows = SampledIndices(sampling.size.FittedHeight, part.top, part.height);
  sampling.orientation = header.orientation;
  const bool swapped = SwapsSides(header.orientation);
  sampling.storedWidth = swapped ? header.height : header.width;
  sampling.storedHeight = swapped ? header.width : header.height;
  sampling.rowPlace.assign(static_cast<std::size_t>(sampling.storedHeight), -1);
  // A point's stored row follows from its upright column alone when the sides swap, else from its row alone.
  const int32_t width = static_cast<int32_t>(sampling.columns.size());
  const int32_t height = static_cast<int32_t>(sampling.rows.size());
  if (width > 0 && height > 0) {
    for (int32_t i = 0; i < (swapped ? width : height); ++i) {
      const StoredPoint point = swapped ? sampling.StoredPointAt(i, 0) : sampling.StoredPointAt(0, i);
      sampling.rowPlace[static_cast<std::size_t>(point.y)] = 0;
    }
  }
  for (int32_t y = 0; y < sampling.storedHeight; ++y) {
    int32_t& place = sampling.rowPlace[static_cast<std::size_t>(y)];
    if (place < 0) continue;
    place = static_cast<int32_t>(sampling.storedRows.size());
    sampling.storedRows.push_back(y);
  }
  return sampling;
}

// The stored rows the sampling reads, by the decoder the photo's format names.
Raster DecodeStoredRows(const PhotoFile& photo, const std::vector<int32_t>& rows) {
  const uint8_t* data = photo.bytes.data();
  const std::size_t size = photo.bytes.size();
  switch (photo.format) {
    case PhotoFormat::Heif:
      return DecodeHeifRows(data, size, photo.name, rows);
    case PhotoFormat::Png:
      return DecodePngRows(data, size, photo.name, rows);
    case PhotoFormat::Webp:
      return DecodeWebpRows(data, size, photo.name, rows);
    case PhotoFormat::Jpeg:
    case PhotoFormat::Unknown:
      break;
  }
  return ReadWithLibjpeg(data, size, [&] { return DecodeJpegRows(data, size, rows); });
}

SmoothSource SmoothSourceOf(const PhotoFile& photo) {
  SmoothSource source;
  source.data = photo.bytes.data();
  source.size = photo.bytes.size();
  source.format = photo.format;
  source.width = photo.header.width;
  source.height = photo.header.height;
  source.profile = &photo.header.profile;
  source.fileName = photo.name;
  return source;
}

std::vector<uint8_t> Encoded(const Raster& picture) {
  std::vector<uint8_t> encoded;
  EncodeJpeg(picture, encoded);
  // The window's words, and which side is 0 as the cause: in a terminal that is all that happened.
  if (encoded.empty()) throw Error(messages::kNothingToSave, messages::ZeroSideCause(picture.Width()));
  return encoded;
}

}  // namespace

PhotoFile ReadPhotoFile(const std::string& fileName) {
  PhotoFile photo;
  photo.name = fileName;
  photo.bytes = ReadWholeFile(fileName);
  // An empty file fails here with the same libjpeg error that the window's first decode of it gives.
  PhotoHeader read = ReadPhotoHeader(photo.bytes.data(), photo.bytes.size(), fileName);
  photo.format = read.format;
  photo.header = std::move(read.header);
  return photo;
}

std::size_t PhonePictureMemory(const PhotoFile& photo, const PictureTarget& target) {
  if (target.smooth) return SmoothPictureMemory(SmoothSourceOf(photo), {target.screen, target.fill});
  const FittedSize size = PictureSize(photo.header, target);
  const std::size_t picture = 3 * static_cast<std::size_t>(size.FittedWidth) * size.FittedHeight;
  if (photo.format == PhotoFormat::Heif) {
    // libheif decodes the whole photo; only the sampled rows are kept of it; then the picture.
    return HeifDecodeMemory(photo.header.width, photo.header.height) +
           std::size_t{3} * static_cast<std::size_t>(photo.header.width) * size.FittedHeight + picture;
  }
  // At most one stored row per produced row, or per produced column for a turned photo; then the picture.
  const int32_t rows = SwapsSides(photo.header.orientation) ? size.FittedWidth : size.FittedHeight;
  if (photo.format == PhotoFormat::Png) {
    const PngHeader png = ReadPngHeader(photo.bytes.data(), photo.bytes.size(), photo.name);
    return PngRowsMemory(png, static_cast<std::size_t>(rows)) + picture;
  }
  if (photo.format == PhotoFormat::Webp) {
    const WebpHeader webp = ReadWebpHeader(photo.bytes.data(), photo.bytes.size(), photo.name);
    return WebpRowsMemory(webp, static_cast<std::size_t>(rows)) + picture;
  }
  return JpegRowsMemory(photo.bytes.data(), photo.bytes.size(), static_cast<std::size_t>(rows)) + picture;
}

std::vector<uint8_t> EncodePhonePicture(const PhotoFile& photo, const PictureTarget& target) {
  // A HEIF side may be far past a JPEG's 65535 and the sampling's tables grow with it: the decoder's
  // memory check comes first, as in the window's load.
  if (photo.format == PhotoFormat::Heif) CheckHeifDecodeMemory(photo.header.width, photo.header.height, 0);
  if (target.smooth) return Encoded(MakeSmoothPicture(SmoothSourceOf(photo), {target.screen, target.fill}));
  const Sampling sampling = SamplingFor(photo.header, target);
  // Even with no row to sample (a fitted side of 0) the whole file is decoded through, so that a broken photo
  // fails as it fails in the window.
  const Raster rows = DecodeStoredRows(photo, sampling.storedRows);
  Raster produced(sampling.size.FittedWidth, sampling.size.FittedHeight);
  for (int32_t y = 0; y < produced.Height(); ++y) {
    uint8_t* out = produced.MutableScanLine(y);
    for (int32_t x = 0; x < produced.Width(); ++x) {
      const StoredPoint point = sampling.StoredPointAt(x, y);
      const Rgb colour = rows.PixelColour(point.x, sampling.rowPlace[static_cast<std::size_t>(point.y)]);
      out[3 * x] = colour.red;
      out[3 * x + 1] = colour.green;
      out[3 * x + 2] = colour.blue;
    }
  }
  constexpr int kColourDisplay = 24;
  if (const auto colours = SampledPixelColours(photo.header.profile, kColourDisplay))
    colours->ConvertRect(produced, {0, 0, produced.Width(), produced.Height()});
  return Encoded(produced);
}

}  // namespace fenmora
