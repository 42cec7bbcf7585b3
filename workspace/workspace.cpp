#include "workspace/workspace.h"

#include <algorithm>

#include "base/error.h"
#include "base/messages.h"
#include "screens/screen_size.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/pictures/filled_picture.h"
#include "workspace/pictures/photo_colours.h"
#include "workspace/pictures/smooth_picture.h"

namespace fenmora {
namespace {

// The loaded photo as a smooth picture's source: the file's bytes as read at the load, never the file again,
// and a HEIF, PNG or WebP photo's decode when the load made it.
SmoothSource SmoothSourceOf(const JpegPicture& photo, const std::string& fileName, bool thumbnails) {
  SmoothSource source;
  source.data = photo.EncodedData().data();
  source.size = photo.EncodedData().size();
  source.format = photo.Format();
  source.width = photo.Width();
  source.height = photo.Height();
  source.profile = &photo.Profile();
  source.fileName = fileName;
  source.thumbnails = thumbnails;
  if (photo.Format() != PhotoFormat::Jpeg && photo.DecodedRaster())
    source.decodedHeif = &*photo.DecodedRaster();
  return source;
}

}  // namespace

void Workspace::LoadPicture(const std::string& fileName) {
  SourcePicture_ = std::make_unique<JpegPicture>(displayDepth_);
  ProducedPicture_ = std::make_unique<JpegPicture>(displayDepth_);
  sourceColours_.reset();
  smoothDecode_.reset();
  producedFill_ = false;
  focus_ = kCentredFocus;
  PictureFileName_ = fileName;
  lastLoadFailed_ = true;  // until the load is through
  SourcePicture_->LoadFromFile(fileName);
  sourceColours_ = SampledPixelColours(SourcePicture_->Profile(), displayDepth_);
  const int32_t width = SourcePicture_->Width();
  const int32_t height = SourcePicture_->Height();
  ViewBitmap_.Resize(width, height);
  viewColours_ = sourceColours_;
  // The first draw decodes; being one to one over the whole bitmap, it leaves ViewBitmap sharing the
  // decoded pixels with SourcePicture instead of holding a second copy.
  SourcePicture_->Draw(ViewBitmap_, {0, 0, width, height});
  lastLoadFailed_ = false;
}

void Workspace::TransformPicture(const std::string& modelName) {
  if (PictureFileName_.empty()) return;
  try {
    const ScreenBox screen = ScreenOfModelText(modelName);
    if (screen != Screen_) focus_ = kCentredFocus;
    Screen_ = screen;
    MakeProducedPicture();
  } catch (const Error& failure) {
    // After a failed load the fit finds no pixels, or the decode fails again as it did at the load: the
    // message stays, the cause says why.
    if (lastLoadFailed_) throw Error(failure.what(), messages::kLastLoadFailed);
    throw;
  }
}

void Workspace::MoveFill(FillFocus focus) {
  focus_ = {std::clamp(focus.x, 0, kFocusScale), std::clamp(focus.y, 0, kFocusScale)};
  if (producedFill_) MakeProducedPicture();
}

CropRect Workspace::FillPart() const {
  if (!producedFill_) return {};
  return FillCrop(SourcePicture_->Width(), SourcePicture_->Height(), Screen_, focus_);
}

void Workspace::MakeProducedPicture() {
  Raster produced;
  Fitted_ = FitToScreen(SourcePicture_->Width(), SourcePicture_->Height(), Screen_);
  if (smoothPicture_) {
    MakeSmoothPicture();
  } else if (fillScreen_) {
    // The decode made at the load, sampled directly: its part at the focus.
    if (!SourcePicture_->DecodedRaster()) SourcePicture_->Draw(produced, {0, 0, 0, 0});
    produced = PointSampledFill(*SourcePicture_->DecodedRaster(), Screen_, focus_);
    if (sourceColours_) sourceColours_->ConvertRect(produced, {0, 0, produced.Width(), produced.Height()});
    ProducedPicture_->Assign(produced);
  } else {
    MakeFittedPicture();
  }
  // Set once the picture is made: a failed make leaves the picture, and what it is, as they were.
  producedFill_ = fillScreen_;
}

void Workspace::MakeSmoothPicture() {
  const SmoothSource source = SmoothSourceOf(*SourcePicture_, PictureFileName_, useThumbnails_);
  const SmoothTarget target{Screen_, fillScreen_, focus_};
  if (std::optional<Raster> picture = MakeSmoothPictureFromThumbnail(source, target)) {
    ProducedPicture_->Assign(*picture);
    return;
  }
  SmoothPictureSize(source.width, source.height, target);  // a photo of no size fails before its decode
  const int scale = SmoothDecodeScale(source, target);
  if (!smoothDecode_ || smoothDecodeScale_ != scale) {
    smoothDecode_.reset();
    smoothDecode_ = DecodeSmoothSource(source, scale);
    smoothDecodeScale_ = scale;
  }
  ProducedPicture_->Assign(MakeSmoothPictureFrom(*smoothDecode_, source, target));
}

void Workspace::MakeFittedPicture() {
  Raster produced;
  produced.Resize(Fitted_.FittedWidth, Fitted_.FittedHeight);
  const Rect whole{0, 0, Fitted_.FittedWidth, Fitted_.FittedHeight};
  SourcePicture_->Draw(produced, whole);
  if (sourceColours_) sourceColours_->ConvertRect(produced, whole);
  ProducedPicture_->Assign(produced);
}

void Workspace::SaveProducedPicture(const std::string& fileName, const PictureFile& file) {
  if (!ProducedPicture_) throw Error(messages::kNothingToSave);
  if (file == PictureFile{}) {
    ProducedPicture_->SaveToFile(fileName);
    return;
  }
  const std::vector<uint8_t>& photo = SourcePicture_->EncodedData();
  ProducedPicture_->SaveToFile(fileName, file,
                               KeptPhotoExif(file, photo.data(), photo.size(), SourcePicture_->Format()));
}

void Workspace::SaveProducedPicture(const std::string& fileName) {
  if (!ProducedPicture_) throw Error(messages::kNothingToSave);
  ProducedPicture_->SaveToFile(fileName);
}

void Workspace::DrawViewWindow(Raster& target, Rect window) const {
  CopyRect(target, 0, 0, ViewBitmap_, window);
  if (!viewColours_) return;
  // What CopyRect copied: the window's part inside the bitmap, from the target's corner.
  const Rect copied{0, 0, std::min(window.right, ViewBitmap_.Width()) - window.left,
                    std::min(window.bottom, ViewBitmap_.Height()) - window.top};
  viewColours_->ConvertRect(target, copied);
}

Raster Workspace::ProducedRaster() const {
  if (!ProducedPicture_ || !ProducedPicture_->DecodedRaster()) return {};
  return *ProducedPicture_->DecodedRaster();
}

Raster DecodePictureBytes(const uint8_t* data, std::size_t size, int displayDepth) {
  return DecodeJpeg(data, size, displayDepth);
}

}  // namespace fenmora
