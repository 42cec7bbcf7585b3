#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "screens/phone_screens.h"
#include "workspace/colour/embedded_profile.h"
#include "workspace/formats/photo_format.h"
#include "workspace/pixels/raster.h"

namespace fenmora {

// A smooth picture is made the same way in the window and the batch, so their files are the same:
// - a JPEG photo is decoded at libjpeg's DCT scale M/8 (SmoothDctScale); any other photo at full size;
// - the upright decoded photo, or for a fill its centred part of the screen's shape, is resized to the
//   picture's size by the separable Lanczos-3 filter (LanczosResize), on the 8-bit sRGB-encoded samples;
//   a gray photo as its plain gray samples;
// - an RGB photo's colour profile is applied to the picture, as for a point-sampled one.

// The picture a smooth resize makes, and from which part of the decoded photo.
struct SmoothTarget {
  ScreenBox screen = DefaultScreen;
  bool fill = false;  // the screen's size, from the photo's largest centred part of its shape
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
};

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
// still decoded, so a broken photo fails the same way). Throws the decoder's Error.
Raster MakeSmoothPicture(const SmoothSource& source, const SmoothTarget& target);
// The same from the photo already decoded at SmoothDecodeScale(source, target).
Raster MakeSmoothPictureFrom(const Raster& decoded, const SmoothSource& source, const SmoothTarget& target);

// About how much memory MakeSmoothPicture takes besides the file's bytes.
std::size_t SmoothPictureMemory(const SmoothSource& source, const SmoothTarget& target);

}  // namespace fenmora
