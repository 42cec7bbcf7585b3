/*
 * Returns null, meaning leave the pixels alone, unless the depth exceeds 8 and the profile is Rgb.
 */
#include "workspace/pictures/photo_colours.h"

namespace fenmora {

std::shared_ptr<const ColourTransform> SampledPixelColours(const EmbeddedProfile& profile, int displayDepth) {
  if (displayDepth <= 8 || profile.kind != ColourKind::Rgb) return nullptr;
  return ColourTransform::ToSrgb(profile);
}

}  // namespace fenmora
