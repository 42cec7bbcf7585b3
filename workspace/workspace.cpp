#include "workspace/workspace.h"

#include <algorithm>

#include "base/error.h"
#include "base/messages.h"
#include "screens/screen_size.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"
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
    MakeProducedPicture(modelName);
  } catch (const Error& failure) {
    // After a failed load the fit finds no pixels, or the decode fails again as it did at the load: the
    // message stays, the cause says why.
    if (lastLoadFailed_) throw Error(failure.what(), messages::kLastLoadFailed);
    throw;
  }
}

void Workspace::MakeProducedPicture(const std::string& modelName) {
  Raster produced;
  Screen_ = ScreenOfModelText(modelName);
  Fitted_ = FitToScreen(SourcePicture_->Width(), SourcePicture_->Height(), Screen_);
  if (smoothPicture_) {
    ProducedPicture_->Assign(
        MakeSmoothPicture(SmoothSourceOf(*SourcePicture_, PictureFileName_, useThumbnails_), {Screen_}));
    return;
  }
  produced.Resize(Fitted_.FittedWidth, Fitted_.FittedHeight);
  const Rect whole{0, 0, Fitted_.FittedWidth, Fitted_.FittedHeight};
  SourcePicture_->Draw(produced, whole);
  if (sourceColours_) sourceColours_->ConvertRect(produced, whole);
  ProducedPicture_->Assign(produced);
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
