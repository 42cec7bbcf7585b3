#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "workspace/colour/embedded_profile.h"
#include "workspace/pixels/raster.h"

namespace fenmora {

// The conversion of a photo's pixels from its embedded profile to sRGB, the colours that a screen without
// colour management (every old phone's) assumes: relative colorimetric intent with black point
// compensation, 8 bits a sample in and out. Built once for a photo and shared by whatever draws it; it may
// convert from several threads at once.
class ColourTransform {
 public:
  // The transform for `profile`, or null when there is none to make, which means "keep the decoded
  // colours": no profile, one larger than kMaxProfileBytes, one Little CMS cannot read or build a transform
  // from, one whose colour space is not the pixels' kind, and any profile for gray pixels. The last few
  // transforms made are kept: a profile met again gives the same transform at once.
  static std::shared_ptr<const ColourTransform> ToSrgb(const EmbeddedProfile& profile);

  ~ColourTransform();
  ColourTransform(const ColourTransform&) = delete;
  ColourTransform& operator=(const ColourTransform&) = delete;

  // Converts `count` pixels of the profile's kind (3 bytes a pixel for RGB, 4 for CMYK) into `count` RGB
  // pixels. `out` may be `in`: each pixel is read before its colour is written, never past it.
  void ConvertPixels(const uint8_t* in, uint8_t* out, std::size_t count) const;

  // Converts the pixels of `rect` (clipped to the raster) of a 24-bit raster in place; an RGB profile's
  // transform only.
  void ConvertRect(Raster& raster, Rect rect) const;

 private:
  static std::shared_ptr<const ColourTransform> Build(const EmbeddedProfile& profile);
  ColourTransform(void* handle, int inputBytes) : handle_(handle), inputBytes_(inputBytes) {}

  void* handle_;  // Little CMS's transform
  int inputBytes_;
};

}  // namespace fenmora
