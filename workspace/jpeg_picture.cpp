/*
 * Holds one picture in two forms, the file's bytes in encoded_ and the pixels in raster_, and
 * makes one from the other only when needed. A load fills encoded_ and drops the raster, which the
 * first Draw decodes and keeps. Assign goes the other way: it sets the raster and empties
 * encoded_, which the next default save fills.
 */
#include "workspace/jpeg_picture.h"

#include "base/error.h"
#include "base/messages.h"
#include "workspace/formats/heif/heif_decoder.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/formats/jpeg/jpeg_encoder.h"
#include "workspace/formats/not_a_photo.h"
#include "workspace/formats/photo_header.h"
#include "workspace/formats/png/png_decoder.h"
#include "workspace/formats/webp/webp_decoder.h"
#include "workspace/pixels/stretch.h"
#include "workspace/system/file_io.h"

namespace fenmora {

void JpegPicture::LoadFromFile(const std::string& fileName) {
  // Read into a local first, so a file that cannot be read throws before any member changes.
  std::vector<uint8_t> bytes = ReadWholeFile(fileName);
  encoded_ = std::move(bytes);
  // The former file's facts are cleared before the new header is read: if that throws, the size
  // stays 0 x 0 and no old raster or profile goes with the new bytes.
  raster_.reset();
  headerWidth_ = headerHeight_ = 0;
  grayscale_ = progressive_ = false;
  fileName_ = fileName;
  profile_ = {};
  format_ = SniffPhotoFormat(encoded_.data(), encoded_.size());
  if (format_ == PhotoFormat::Unknown) format_ = PhotoFormat::Jpeg;
  if (encoded_.empty()) return;
  PhotoHeader photo = ReadPhotoHeader(encoded_.data(), encoded_.size(), fileName_);
  JpegHeader& header = photo.header;
  headerWidth_ = header.width;
  headerHeight_ = header.height;
  grayscale_ = header.grayscale;
  progressive_ = header.progressive;
  profile_ = std::move(header.profile);
  // What the file's bytes prove comes before what memory decides: a file too small for the size it claims is
  // refused here, before the workspace sizes its view for that claim, as the batch's decode refuses it.
  if (photo.format == PhotoFormat::Jpeg) CheckJpegSizeClaim(encoded_.data(), encoded_.size());
}

int32_t JpegPicture::Width() const {
  return raster_ ? raster_->Width() : headerWidth_;
}

int32_t JpegPicture::Height() const {
  return raster_ ? raster_->Height() : headerHeight_;
}

void JpegPicture::Draw(Raster& target, Rect rect) {
  if (!raster_) {
    raster_ = Decode();
  }
  const Raster& source = *raster_;
  // Assignment replaces the whole target, so the rectangle and the sizes must both match: an 800 x
  // 600 picture drawn at 400 x 300 into an 800 x 600 target has to go through StretchDraw.
  const bool wholeTarget = rect == Rect{0, 0, target.Width(), target.Height()};
  if (wholeTarget && source.Width() == target.Width() && source.Height() == target.Height()) {
    target = source;
    return;
  }
  StretchDraw(target, rect, source, StretchModeFor(displayDepth_, source));
}

Raster JpegPicture::Decode() const {
  // HEIF, PNG and WebP photos are 24-bit whatever the display: on a display of 8 bits or fewer their draws
  // average.
  switch (format_) {
    case PhotoFormat::Heif:
      return DecodeHeif(encoded_.data(), encoded_.size(), fileName_);
    case PhotoFormat::Png:
      return DecodePng(encoded_.data(), encoded_.size(), fileName_);
    case PhotoFormat::Webp:
      return DecodeWebp(encoded_.data(), encoded_.size(), fileName_);
    case PhotoFormat::Jpeg:
    case PhotoFormat::Unknown:
      break;
  }
  return ReadWithLibjpeg(encoded_.data(), encoded_.size(),
                         [this] { return DecodeJpeg(encoded_.data(), encoded_.size(), displayDepth_); });
}

void JpegPicture::Assign(const Raster& raster) {
  // Left in place, the old bytes would be written by the next default save instead of this raster.
  encoded_.clear();
  raster_ = raster;
}

void JpegPicture::SaveToFile(const std::string& fileName) {
  // A loaded file goes out byte for byte, even after a draw has decoded it; only an assigned
  // raster is encoded.
  if (encoded_.empty() && raster_) EncodeJpeg(*raster_, encoded_);
  if (encoded_.empty())
    throw Error(messages::kNothingToSave, raster_ ? messages::ZeroSideCause(raster_->Width()) : "");
  WriteFileAtomically(fileName, encoded_.data(), encoded_.size());
}

void JpegPicture::SaveToFile(const std::string& fileName, const PictureFile& file,
                             const std::vector<uint8_t>& exif) {
  // The bytes in encoded_ do not count here: a loaded picture that was never drawn has no raster
  // and ends in the throw below.
  const EncodedPicture encoded = raster_ ? EncodePictureFile(*raster_, file, exif) : EncodedPicture{};
  if (encoded.bytes.empty())
    throw Error(messages::kNothingToSave, raster_ ? messages::ZeroSideCause(raster_->Width()) : "");
  WriteFileAtomically(fileName, encoded.bytes.data(), encoded.bytes.size());
}

}  // namespace fenmora
