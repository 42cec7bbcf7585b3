#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "screens/fill_crop.h"
#include "screens/phone_screens.h"
#include "workspace/colour/embedded_profile.h"
#include "workspace/formats/photo_format.h"
#include "workspace/pixels/raster.h"

namespace fenmora {

// A smooth picture is made the same way in the window and the batch, so their files are the same:
// - a JPEG photo is decoded at libjpeg's DCT scale M/8 (SmoothDctScale); any other photo at full size;
// - the upright decoded photo, or for a fill its part of the screen's shape at the focus (FillCrop on the
//   decoded size), is resized to the
//   picture's size by the separable Lanczos-3 filter (LanczosResize), on the 8-bit sRGB-encoded samples;
//   a gray photo as its plain gray samples;
// - an RGB photo's colour profile is applied to the picture, as for a point-sampled one;
// - asked for (`thumbnails`), a HEIF photo's stored thumbnail stands in for its full decode when it has the
//   photo's upright shape and gives at least the picture's size from the part the picture is made of: the
//   camera's own small rendition, far quicker to decode, but not the photo's pixels.

// The picture a smooth resize makes, and from which part of the decoded photo.
struct SmoothTarget {
  ScreenBox screen = DefaultScreen;
  bool fill = false;  // the screen's size, from the photo's largest part of its shape, placed at `focus`
  FillFocus focus = kCentredFocus;
};

// The photo a smooth picture is made from: its file's bytes and header facts.
struct SmoothSource {
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  PhotoFormat format = PhotoFormat::Jpeg;  // HEIF, PNG, WebP, or JPEG for anything else
  int32_t width = 0;                       // upright
  int32_t height = 0;
  const EmbeddedProfile* profile = nullptr;
  std::string fileName;  // named in a HEIF, PNG or WebP decode's errors
  // A HEIF, PNG or WebP photo's full-size decode when one is at hand (the window's loaded photo); decoded
  // from the bytes when null.
  const Raster* decodedHeif = nullptr;
  // A HEIF photo's picture is made from its stored thumbnail where one serves (see above).
  bool thumbnails = false;
};

// Which decode of the photo a picture was made from.
enum class PictureSource { Photo, Thumbnail };

// The picture's size: the screen's for a fill, else the photo's fitted size (FitToScreen, which throws for
// a photo of no size).
FittedSize SmoothPictureSize(int32_t width, int32_t height, const SmoothTarget& target);

// The smallest M from 1 to 8 for which the photo decoded at M/8 (each side ScaledSide) gives at least twice
// the picture's width and height from the part the picture is made of (all of it, or the fill's part); 8
// when none does. The scaled decode does most of the shrinking at little cost, and the factor of two left
// keeps the filter's work honest.
int SmoothDctScale(int32_t width, int32_t height, const SmoothTarget& target);

// The scale M/8 the photo is decoded at for the picture: SmoothDctScale for a JPEG photo, 8 for the others.
// Pictures of one photo whose scales agree are made from one decode.
int SmoothDecodeScale(const SmoothSource& source, const SmoothTarget& target);

// The photo decoded at `scale` (SmoothDecodeScale), upright; the full-size decode at hand when there is one.
Raster DecodeSmoothSource(const SmoothSource& source, int scale);

// Makes the smooth picture: a 24-bit raster of SmoothPictureSize, empty when a side is 0 (the photo is
// still decoded, so a broken photo fails the same way). Throws the decoder's Error. `served`, when given, is
// told which decode the picture was made from.
Raster MakeSmoothPicture(const SmoothSource& source, const SmoothTarget& target,
                         PictureSource* served = nullptr);
// The same from the photo already decoded at SmoothDecodeScale(source, target).
Raster MakeSmoothPictureFrom(const Raster& decoded, const SmoothSource& source, const SmoothTarget& target);
// The same from the photo's stored thumbnail, when one was asked for and serves (see above); nothing
// otherwise. Each target decides by its own picture's size, so pictures of several screens of one photo
// may come some from the thumbnail, some from the photo.
std::optional<Raster> MakeSmoothPictureFromThumbnail(const SmoothSource& source, const SmoothTarget& target);

// About how much memory MakeSmoothPicture takes besides the file's bytes.
std::size_t SmoothPictureMemory(const SmoothSource& source, const SmoothTarget& target);

}  // namespace fenmora
