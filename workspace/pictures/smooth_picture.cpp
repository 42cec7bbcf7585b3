/*
 * Turns a photo into a small 24-bit picture by decoding it about as finely as the target needs,
 * cropping to the fill's part and feeding the rows through LanczosResize. MakeSmoothPicture tries
 * the stored thumbnail first, and otherwise picks a scale, decodes and hands the raster to
 * MakeSmoothPictureFrom; both routes end in Resized, which filters first and converts colours
 * last. No state is kept between calls, so a caller can decode once and make several pictures,
 * provided each target's SmoothDecodeScale equals the scale of that decode.
 */
#include "workspace/pictures/smooth_picture.h"

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "screens/fill_crop.h"
#include "workspace/formats/heif/heif_decoder.h"
#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/formats/png/png_decoder.h"
#include "workspace/formats/webp/webp_decoder.h"
#include "workspace/pictures/photo_colours.h"
#include "workspace/pixels/lanczos.h"

namespace fenmora {
namespace {

// The part of a decoded photo of width x height that the picture is made of.
CropRect PartOf(int32_t width, int32_t height, const SmoothTarget& target) {
  if (target.fill) return FillCrop(width, height, target.screen, target.focus);
  return {0, 0, width, height};
}

// HEIF, PNG and WebP photos have no scaled decode: they are decoded whole, upright.
bool DecodedWhole(PhotoFormat format) {
  return format == PhotoFormat::Heif || format == PhotoFormat::Png || format == PhotoFormat::Webp;
}

// The picture of `size` from `decoded`'s part that the target takes, in `profile`'s colours.
Raster Resized(const Raster& decoded, const EmbeddedProfile* profile, const FittedSize& size,
               const SmoothTarget& target) {
  // The part is measured on the raster in hand, not on the original photo, so one target works for
  // a full decode, a reduced one or a thumbnail.
  const CropRect part = PartOf(decoded.Width(), decoded.Height(), target);
  Raster picture(size.FittedWidth, size.FittedHeight);
  if (picture.IsEmpty() || part.width <= 0 || part.height <= 0) return picture;
  // A gray photo's raster holds its plain samples, each its own gray: filtered as one channel, then
  // written as red, green and blue alike.
  const bool gray = decoded.Format() == PixelFormat::Indexed8;
  const int channels = gray ? 1 : 3;
  // The sink runs inside AddRow as each picture row is finished, so the picture has to be
  // allocated before the first row is fed.
  LanczosResize resize(part.width, part.height, picture.Width(), picture.Height(), channels,
                       [&picture, gray](int32_t y, const uint8_t* samples) {
                         uint8_t* out = picture.MutableScanLine(y);
                         if (!gray) {
                           std::memcpy(out, samples, picture.BytesPerLine());
                           return;
                         }
                         for (int32_t x = 0; x < picture.Width(); ++x)
                           out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = samples[x];
                       });
  // Offset in bytes, not pixels: a part starting at column 10 begins 30 bytes into a colour row
  // but 10 bytes into a gray one.
  const std::size_t left = static_cast<std::size_t>(part.left) * static_cast<std::size_t>(channels);
  // Feeding stops once the last picture row is out, so source rows below the filter's reach are
  // not read.
  for (int32_t y = 0; y < part.height && !resize.Done(); ++y)
    resize.AddRow(decoded.ScanLine(part.top + y) + left);
  // Any depth above 8 passes SampledPixelColours's display test, which leaves the profile's kind
  // to decide: the saved colours do not depend on the display in use.
  constexpr int kColourDisplay = 24;
  if (profile) {
    if (const auto colours = SampledPixelColours(*profile, kColourDisplay))
      colours->ConvertRect(picture, {0, 0, picture.Width(), picture.Height()});
  }
  return picture;
}

}  // namespace

int SmoothDecodeScale(const SmoothSource& source, const SmoothTarget& target) {
  return DecodedWhole(source.format) ? 8 : SmoothDctScale(source.width, source.height, target);
}

Raster DecodeSmoothSource(const SmoothSource& source, int scale) {
  if (DecodedWhole(source.format)) {
    // Used for PNG and WebP as well as HEIF, whatever the field's name suggests. The raster is
    // returned as a copy, so the caller's own stays untouched.
    if (source.decodedHeif) return *source.decodedHeif;
    if (source.format == PhotoFormat::Png) return DecodePng(source.data, source.size, source.fileName);
    if (source.format == PhotoFormat::Webp) return DecodeWebp(source.data, source.size, source.fileName);
    return DecodeHeif(source.data, source.size, source.fileName);
  }
  return DecodeJpegScaled(source.data, source.size, scale);
}

FittedSize SmoothPictureSize(int32_t width, int32_t height, const SmoothTarget& target) {
  if (target.fill) return {target.screen.ScreenWidth, target.screen.ScreenHeight};
  return FitToScreen(width, height, target.screen);
}

int SmoothDctScale(int32_t width, int32_t height, const SmoothTarget& target) {
  const FittedSize picture = SmoothPictureSize(width, height, target);
  // For a 4000 x 3000 photo and a 320 x 240 picture both sides must reach 640 x 480: scale 1 gives
  // 500 x 375 and fails, scale 2 gives 1000 x 750 and is returned. Scale 8 needs no test because
  // it is the answer when the others fail.
  for (int scale = 1; scale < 8; ++scale) {
    const CropRect part = PartOf(ScaledSide(width, scale), ScaledSide(height, scale), target);
    // Widened to 64 bits so that doubling a large side cannot overflow.
    if (int64_t{part.width} >= 2 * int64_t{picture.FittedWidth} &&
        int64_t{part.height} >= 2 * int64_t{picture.FittedHeight})
      return scale;
  }
  return 8;
}

std::optional<Raster> MakeSmoothPictureFromThumbnail(const SmoothSource& source, const SmoothTarget& target) {
  if (!source.thumbnails || source.format != PhotoFormat::Heif) return std::nullopt;
  // Taken from the full photo's sides, so the picture has the same size whichever decode it comes
  // from.
  const FittedSize size = SmoothPictureSize(source.width, source.height, target);
  std::optional<HeifThumbnail> thumbnail =
      DecodeHeifThumbnail(source.data, source.size, source.fileName, [&](int32_t width, int32_t height) {
        // The part has to cover the picture both ways, so a thumbnail is never enlarged. For a 240
        // x 320 fill, a 320 x 240 thumbnail offers only a 180 x 240 part and is refused.
        const CropRect part = PartOf(width, height, target);
        return part.width >= size.FittedWidth && part.height >= size.FittedHeight;
      });
  if (!thumbnail) return std::nullopt;
  // A thumbnail's colours are its own profile's, else the photo's (DecodeHeifThumbnail gives either).
  const EmbeddedProfile profile{std::move(thumbnail->colour.iccProfile), ColourKind::Rgb};
  return Resized(thumbnail->raster, &profile, size, target);
}

Raster MakeSmoothPicture(const SmoothSource& source, const SmoothTarget& target, PictureSource* served) {
  if (std::optional<Raster> picture = MakeSmoothPictureFromThumbnail(source, target)) {
    if (served) *served = PictureSource::Thumbnail;
    // The optional's content is an lvalue, so without the move the whole raster would be copied.
    return std::move(*picture);
  }
  // Set before the decode, so it already reads Photo if the decode throws.
  if (served) *served = PictureSource::Photo;
  SmoothPictureSize(source.width, source.height, target);  // a photo of no size fails before its decode
  return MakeSmoothPictureFrom(DecodeSmoothSource(source, SmoothDecodeScale(source, target)), source, target);
}

Raster MakeSmoothPictureFrom(const Raster& decoded, const SmoothSource& source, const SmoothTarget& target) {
  // The size comes from the source's sides rather than the decoded ones, so rounding in a scaled
  // decode cannot change it.
  return Resized(decoded, source.profile, SmoothPictureSize(source.width, source.height, target), target);
}

// Estimates the full decode's route even when `thumbnails` is set, since whether a thumbnail
// serves is known only on reading the file.
std::size_t SmoothPictureMemory(const SmoothSource& source, const SmoothTarget& target) {
  const FittedSize size = SmoothPictureSize(source.width, source.height, target);
  const std::size_t picture = 3 * static_cast<std::size_t>(size.FittedWidth) * size.FittedHeight;
  const std::size_t full =
      3 * static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height);
  const int scale = SmoothDecodeScale(source, target);
  // The whole scaled height is used even for a fill, whose part may be shorter, and three channels
  // even for a gray photo, so the window is estimated on the high side.
  const std::size_t window =
      LanczosResize::WindowBytes(ScaledSide(source.height, scale), size.FittedWidth, size.FittedHeight, 3);
  if (source.format == PhotoFormat::Heif)
    return HeifDecodeMemory(source.width, source.height) + full + window + picture;
  // The decoders' own buffers (an RGBA copy, a turned copy, libwebp's) stay under two more copies.
  if (DecodedWhole(source.format)) return 3 * full + window + picture;
  return JpegScaledMemory(source.data, source.size, scale) + window + picture;
}

}  // namespace fenmora
