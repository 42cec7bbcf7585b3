#pragma once

#include <memory>

#include "workspace/colour/colour_transform.h"
#include "workspace/colour/embedded_profile.h"

namespace fenmora {

// The conversion to sRGB that the workspace and the batch apply to an RGB photo's pixels once they are
// point-sampled (a per-pixel conversion gives the same pixels before or after sampling, and the sampled ones
// are few): its profile's transform on a display of more than 8 bits per pixel. None for a photo without a
// usable profile, for gray photos (their palette path stays as it is), for CMYK photos (their decoder
// converts them through their profile) and on smaller displays, whose 8-bit paths keep the decoded colours.
std::shared_ptr<const ColourTransform> SampledPixelColours(const EmbeddedProfile& profile, int displayDepth);

}  // namespace fenmora
