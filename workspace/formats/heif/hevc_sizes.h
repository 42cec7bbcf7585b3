#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace fenmora {

struct HevcPictureSize {
  int64_t width = 0;
  int64_t height = 0;
};

// The largest picture libde265 can give for a coded HEVC image: its decoder configuration (the hvcC box's
// body) and its data pushed as libheif pushes them, NAL units of 4-byte lengths. Each side is the largest
// that any sequence parameter set among them declares, after its conformance window (0 x 0 when there is
// none: nothing is decoded). Nothing when the configuration or one of those sets cannot be read in full:
// then the picture's size is not known before the decode.
std::optional<HevcPictureSize> LargestHevcPicture(const uint8_t* hvcC, std::size_t hvcCSize,
                                                  const uint8_t* data, std::size_t dataSize);

}  // namespace fenmora
