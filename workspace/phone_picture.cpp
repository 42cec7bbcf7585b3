#include "workspace/phone_picture.h"

#include <algorithm>

#include "base/error.h"
#include "base/messages.h"
#include "screens/phone_screens.h"
#include "workspace/jpeg/exif_orientation.h"
#include "workspace/jpeg/jpeg_encoder.h"
#include "workspace/pixels/stretch.h"
#include "workspace/system/file_io.h"

namespace fenmora {
namespace {

// Where each pixel of the phone picture comes from in the photo's raster as the file stores it: the upright
// pixel that the window's point sampling takes, turned back by the Exif orientation.
struct Sampling {
  FittedSize fitted;
  std::vector<StoredPoint> points;  // row by row over the phone picture
  std::vector<int32_t> storedRows;  // the stored rows those points lie on, ascending
};

Sampling SamplingFor(const JpegHeader& header, const std::string& modelName) {
  Sampling sampling;
  sampling.fitted = FitToScreen(header.width, header.height, LookUpScreen(modelName));
  const auto columns = NearestIndices(sampling.fitted.FittedWidth, header.width);
  const auto rows = NearestIndices(sampling.fitted.FittedHeight, header.height);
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

std::size_t PhonePictureMemory(const PhotoFile& photo, const std::string& modelName) {
  const FittedSize fitted = FitToScreen(photo.header.width, photo.header.height, LookUpScreen(modelName));
  // At most one stored row per produced row, or per produced column for a turned photo.
  const int32_t rows = SwapsSides(photo.header.orientation) ? fitted.FittedWidth : fitted.FittedHeight;
  return JpegRowsMemory(photo.bytes.data(), photo.bytes.size(), static_cast<std::size_t>(rows));
}

std::vector<uint8_t> EncodePhonePicture(const PhotoFile& photo, const std::string& modelName) {
  const Sampling sampling = SamplingFor(photo.header, modelName);
  // Even with no row to sample (a fitted side of 0) the whole file is decoded through, so that a broken photo
  // fails as it fails in the window.
  const Raster rows = DecodeJpegRows(photo.bytes.data(), photo.bytes.size(), sampling.storedRows);
  Raster produced(sampling.fitted.FittedWidth, sampling.fitted.FittedHeight);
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
  // The window's words, and which side is 0 as the cause: in a terminal that is all that happened.
  if (encoded.empty())
    throw Error(messages::kNothingToSave, messages::ZeroSideCause(sampling.fitted.FittedWidth));
  return encoded;
}

}  // namespace fenmora
