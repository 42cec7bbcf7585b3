#pragma once

#include <cstddef>
#include <cstdint>

namespace fenmora {

// Whether a stored thumbnail (item `itemId` of the file, stored width x height as libheif reads it) may
// stand in for the photo: an HEVC thumbnail (or each tile of a grid one) only when libde265 decodes it
// without fault (see hevc_decode_check.h), which passes over one whose coded data is noise or cut, and no
// picture of it is coded larger than the thumbnail (so that the check takes no more memory than libheif's
// decode of it, which the caller has let in). An AV1 thumbnail, or
// any where this process has no libde265, cannot be checked and is taken as before; one whose boxes cannot
// be read in full, or of another kind, is passed over.
bool ThumbnailDecodesCleanly(const uint8_t* file, std::size_t size, uint32_t itemId, int32_t width,
                             int32_t height);

}  // namespace fenmora
