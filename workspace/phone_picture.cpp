#include "workspace/phone_picture.h"

#include <algorithm>

#include "base/error.h"
#include "base/messages.h"
#include "screens/fill_crop.h"
#include "screens/phone_screens.h"
#include "workspace/jpeg/exif_orientation.h"
#include "workspace/jpeg/jpeg_encoder.h"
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
// pixel that the point sampling takes, turned back by the Exif orientation.
struct Sampling {
  FittedSize size;
  std::vector<StoredPoint> points;  // row by row over the phone picture
  std::vector<int32_t> storedRows;  // the stored rows those points lie on, ascending
};

Sampling SamplingFor(const JpegHeader& header, const PictureTarget& target) {
  Sampling sampling;
  sampling.size = PictureSize(header, target);
  const CropRect part = SampledPart(header, target);
  const auto columns = SampledIndices(sampling.size.FittedWidth, part.left, part.width);
  const auto rows = SampledIndices(sampling.size.FittedHeight, part.top, part.height);
  const bool swapped = SwapsSides(header.orientation);
  const int32_t storedWidth = swapped ? header.height : header.width;
  const int32_t storedHeight = swapped ? header.width : header.height;
  std::vector<bool> needed(static_cast<std::size_t>(storedHeight));
  for (const int32_t y : rows) {
    for (const int32_t x : columns) {
      const StoredPoint point = StoredPointOf(header.orientation, x, y, storedWidth, storedHeight);
      sampling.points.push_back(point);
      needed[static_cast<std::size_t>(point.y)] = true;
    }
  }
  for (int32_t y = 0; y < storedHeight; ++y) {
    if (needed[static_cast<std::size_t>(y)]) sampling.storedRows.push_back(y);
  }
  return sampling;
}

}  // namespace

PhotoFile ReadPhotoFile(const std::string& fileName) {
  PhotoFile photo;
  photo.bytes = ReadWholeFile(fileName);
  // An empty file fails here with the same libjpeg error that the window's first decode of it gives.
  photo.header = ReadJpegHeader(photo.bytes.data(), photo.bytes.size());
  return photo;
}

std::size_t PhonePictureMemory(const PhotoFile& photo, const PictureTarget& target) {
  const FittedSize size = PictureSize(photo.header, target);
  // At most one stored row per produced row, or per produced column for a turned photo.
  const int32_t rows = SwapsSides(photo.header.orientation) ? size.FittedWidth : size.FittedHeight;
  return JpegRowsMemory(photo.bytes.data(), photo.bytes.size(), static_cast<std::size_t>(rows));
}

std::vector<uint8_t> EncodePhonePicture(const PhotoFile& photo, const PictureTarget& target) {
  const Sampling sampling = SamplingFor(photo.header, target);
  // Even with no row to sample (a fitted side of 0) the whole file is decoded through, so that a broken photo
  // fails as it fails in the window.
  const Raster rows = DecodeJpegRows(photo.bytes.data(), photo.bytes.size(), sampling.storedRows);
  Raster produced(sampling.size.FittedWidth, sampling.size.FittedHeight);
  auto point = sampling.points.begin();
  for (int32_t y = 0; y < produced.Height(); ++y) {
    uint8_t* out = produced.MutableScanLine(y);
    for (int32_t x = 0; x < produced.Width(); ++x, ++point) {
      const auto row = std::lower_bound(sampling.storedRows.begin(), sampling.storedRows.end(), point->y);
      const Rgb colour = rows.PixelColour(point->x, static_cast<int32_t>(row - sampling.storedRows.begin()));
      out[3 * x] = colour.red;
      out[3 * x + 1] = colour.green;
      out[3 * x + 2] = colour.blue;
    }
  }
  std::vector<uint8_t> encoded;
  EncodeJpeg(produced, encoded);
  if (encoded.empty()) throw Error(messages::kNothingToSave);
  return encoded;
}

}  // namespace fenmora
