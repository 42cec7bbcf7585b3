#include "workspace/phone_picture.h"

#include "base/error.h"
#include "base/messages.h"
#include "screens/phone_screens.h"
#include "workspace/file_io.h"
#include "workspace/jpeg_encoder.h"
#include "workspace/stretch.h"

namespace fenmora {
namespace {

// The display depth the batch produces for: 24-bit colour, where every draw point-samples.
constexpr int kDisplayDepth = 24;

}  // namespace

PhotoFile ReadPhotoFile(const std::string& fileName) {
  PhotoFile photo;
  photo.bytes = ReadWholeFile(fileName);
  // An empty file fails here with the same libjpeg error that the window's first decode of it gives.
  photo.header = ReadJpegHeader(photo.bytes.data(), photo.bytes.size());
  return photo;
}

std::size_t PhonePictureMemory(const PhotoFile& photo) {
  const auto area = static_cast<std::size_t>(photo.header.width) * photo.header.height;
  // The full-size raster, and for a multi-scan file every DCT coefficient (2 bytes a sample, at most four
  // full-size components).
  return area * 3 + (photo.header.progressive ? area * 8 : 0);
}

std::vector<uint8_t> EncodePhonePicture(const PhotoFile& photo, const std::string& modelName) {
  const Raster decoded = DecodeJpeg(photo.bytes.data(), photo.bytes.size(), kDisplayDepth);
  const FittedSize fitted = FitToScreen(decoded.Width(), decoded.Height(), LookUpScreen(modelName));
  Raster produced(fitted.FittedWidth, fitted.FittedHeight);
  StretchDraw(produced, {0, 0, fitted.FittedWidth, fitted.FittedHeight}, decoded,
              StretchModeFor(kDisplayDepth, decoded));
  std::vector<uint8_t> encoded;
  EncodeJpeg(produced, encoded);
  if (encoded.empty()) throw Error(messages::kNothingToSave);
  return encoded;
}

}  // namespace fenmora
