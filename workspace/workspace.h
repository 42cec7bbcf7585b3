#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "screens/fill_crop.h"
#include "screens/phone_screens.h"
#include "workspace/colour/colour_transform.h"
#include "workspace/formats/picture_file.h"
#include "workspace/jpeg_picture.h"
#include "workspace/pixels/raster.h"

namespace fenmora {

// The program's working state: the loaded photo, its full-size decoded copy for the scrolling view, and the
// picture produced for a phone, with the three operations that change them. It never touches a window: the
// commands call it and then refresh their views from its state.
class Workspace {
 public:
  // `displayDepth` is the display's bits per pixel, read once when the program starts.
  explicit Workspace(int displayDepth = 24) : displayDepth_(displayDepth) {}

  // Loads a JPEG photo and decodes it at full size into ViewBitmap, in the colours the file stores. The name
  // is recorded before the file is read, so it stays set when the load fails.
  void LoadPicture(const std::string& fileName);

  // Makes ProducedPicture: the photo point-sampled to the largest size that fits the screen the model box's
  // text names (ScreenOfModelText: a model's name, or a size such as "1179x2556"),
  // converted to sRGB when the photo's colour profile asks for it. Does nothing while no picture is loaded.
  // With the smooth picture on, the picture is MakeSmoothPicture's instead, made from the file's bytes read
  // at the load: the same picture, and saved the same file, as the batch's with `smooth`. After a failed
  // load it fails as the photo's bytes make it fail, with "no photo is loaded: the last load failed" as the
  // cause.
  void TransformPicture(const std::string& modelName);

  // Whether TransformPicture makes the smooth picture; off until turned on.
  void SetSmoothPicture(bool on) { smoothPicture_ = on; }
  bool SmoothPicture() const { return smoothPicture_; }
  // Whether the smooth picture of a HEIF photo comes from its stored thumbnail where one serves; off until
  // turned on. Point-sampled pictures never do.
  void SetUseThumbnails(bool on) { useThumbnails_ = on; }
  bool UseThumbnails() const { return useThumbnails_; }
  // Whether TransformPicture makes the fill picture: the screen's size, from the photo's part of the
  // screen's shape at Focus(), point-sampled or smooth, the batch's `fill` file. Off until turned on.
  void SetFillScreen(bool on) { fillScreen_ = on; }
  bool FillScreen() const { return fillScreen_; }
  // Where the fill's part sits. A load, and a Transform for another screen than the last one's, centre it.
  FillFocus Focus() const { return focus_; }
  // Makes the fill picture again for the same photo and screen with its part at `focus`: the batch's file
  // for `fill` and that focus. Only the focus changes while no fill picture is produced.
  void MoveFill(FillFocus focus);
  // The photo's part that a fill picture produced now takes, in the full-size upright photo; empty when
  // the produced picture is no fill picture.
  CropRect FillPart() const;

  // Copies the part of ViewBitmap inside `window` to `target` at its top-left corner, as CopyRect does, in
  // the colours the photo means: converted to sRGB when its profile asks for it, only the pixels copied. The
  // scrolling view shows every window through this.
  void DrawViewWindow(Raster& target, Rect window) const;

  // Saves ProducedPicture as a quality-90 JPEG, encoding it on its first save only.
  void SaveProducedPicture(const std::string& fileName);
  // Saves ProducedPicture's file as `file` asks, keeping the loaded photo's Exif where it says so: the file
  // the batch writes for the same choices. The default choices save as above.
  void SaveProducedPicture(const std::string& fileName, const PictureFile& file);

  const std::string& PictureFileName() const { return PictureFileName_; }
  const Raster& ViewBitmap() const { return ViewBitmap_; }
  const JpegPicture* SourcePicture() const { return SourcePicture_.get(); }
  const JpegPicture* ProducedPicture() const { return ProducedPicture_.get(); }
  // ProducedPicture's pixels, for the preview; empty while nothing has been produced.
  Raster ProducedRaster() const;
  ScreenBox Screen() const { return Screen_; }
  FittedSize Fitted() const { return Fitted_; }
  int DisplayDepth() const { return displayDepth_; }

 private:
  void MakeProducedPicture();
  void MakeSmoothPicture();
  void MakeFittedPicture();

  int displayDepth_;
  std::string PictureFileName_;
  std::unique_ptr<JpegPicture> SourcePicture_;
  std::unique_ptr<JpegPicture> ProducedPicture_;
  Raster ViewBitmap_;
  // The photo's conversion to sRGB (see SampledPixelColours), for SourcePicture's pixels and for
  // ViewBitmap's; the two differ only while a failed load has replaced one and not the other.
  std::shared_ptr<const ColourTransform> sourceColours_;
  std::shared_ptr<const ColourTransform> viewColours_;
  ScreenBox Screen_ = DefaultScreen;
  FittedSize Fitted_;
  bool smoothPicture_ = false;
  bool useThumbnails_ = false;
  bool fillScreen_ = false;
  bool producedFill_ = false;  // the produced picture is a fill picture for Screen_ and focus_
  FillFocus focus_;
  // The photo's last decode for a smooth picture and its DCT scale: moving a fill's part resamples it
  // instead of decoding the photo again.
  int smoothDecodeScale_ = 0;
  std::optional<Raster> smoothDecode_;
  bool lastLoadFailed_ = false;
};

// Decodes a JPEG picture that comes with the program (the About dialog's) from its bytes, the way a photo is
// decoded for a display of `displayDepth` bits.
Raster DecodePictureBytes(const uint8_t* data, std::size_t size, int displayDepth);

}  // namespace fenmora
