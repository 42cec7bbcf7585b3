#include "workspace/jpeg_picture.h"

#include "base/error.h"
#include "base/messages.h"
#include "workspace/file_io.h"
#include "workspace/jpeg_decoder.h"
#include "workspace/jpeg_encoder.h"
#include "workspace/stretch.h"

namespace fenmora {

void JpegPicture::LoadFromFile(const std::string& fileName) {
  loaded_ = ReadWholeFile(fileName);
  encoded_.clear();
  raster_.reset();
  headerWidth_ = headerHeight_ = 0;
  grayscale_ = progressive_ = false;
  if (loaded_.empty()) return;
  const JpegHeader header = ReadJpegHeader(loaded_.data(), loaded_.size());
  headerWidth_ = header.width;
  headerHeight_ = header.height;
  grayscale_ = header.grayscale;
  progressive_ = header.progressive;
}

int32_t JpegPicture::Width() const {
  return raster_ ? raster_->Width() : headerWidth_;
}

int32_t JpegPicture::Height() const {
  return raster_ ? raster_->Height() : headerHeight_;
}

void JpegPicture::Draw(Raster& target, Rect rect) {
  if (!raster_) raster_ = DecodeJpeg(loaded_.data(), loaded_.size(), displayDepth_);
  const Raster& source = *raster_;
  const bool wholeTarget = rect == Rect{0, 0, target.Width(), target.Height()};
  if (wholeTarget && source.Width() == target.Width() && source.Height() == target.Height()) {
    target = source;
    return;
  }
  StretchDraw(target, rect, source, StretchModeFor(displayDepth_, source));
}

std::span<const uint8_t> JpegPicture::EncodedData() const {
  if (!encoded_.empty()) return encoded_;
  return {loaded_.data(), loaded_.size()};
}

void JpegPicture::Assign(const Raster& raster) {
  loaded_ = FileBytes();
  encoded_.clear();
  raster_ = raster;
}

void JpegPicture::SaveToFile(const std::string& fileName) {
  if (encoded_.empty() && loaded_.empty() && raster_) EncodeJpeg(*raster_, encoded_);
  const std::span<const uint8_t> bytes = EncodedData();
  if (bytes.empty()) throw Error(messages::kNothingToSave);
  WriteFileAtomically(fileName, bytes.data(), bytes.size());
}

}  // namespace fenmora
