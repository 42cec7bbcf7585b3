#pragma once

#include <cstddef>
#include <cstdint>

namespace fenmora {

enum class HevcDecodeCheck {
  kClean,      // decoded to a picture without an error or a warning
  kFaulty,     // an error, a warning, no picture, or a picture larger than allowed
  kUnchecked,  // no libde265 in this process to check with
};

// Decodes a coded HEVC image (its hvcC box's body and its data) with libde265, as libheif hands it over,
// on this thread, and tells whether libde265 found fault with it. libheif 1.15 drops what libde265 reports:
// a picture whose data is noise past a sound slice header decodes "successfully" to a dim gray picture,
// while libde265 itself ends the slice with an error (the data runs out before the slice's end). A picture
// whose parameter sets give a side past maxWidth x maxHeight is faulty without being decoded, so that the
// check never allocates more than the image declares.
HevcDecodeCheck CheckHevcDecode(const uint8_t* hvcC, std::size_t hvcCSize, const uint8_t* data,
                                std::size_t dataSize, int64_t maxWidth, int64_t maxHeight);

}  // namespace fenmora
