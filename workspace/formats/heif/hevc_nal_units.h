#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace fenmora {

// Calls `each` with every NAL unit libheif hands libde265 for a coded HEVC image, in order: those of its
// decoder configuration (the hvcC box's body), then those of its data, each led by a 4-byte length. A length
// that runs past the data ends the walk there (libheif then fails the image): `dataCut` is set.
// False when the configuration cannot be read in full or `each` returns false.
bool ForEachHevcNalUnit(const uint8_t* hvcC, std::size_t hvcCSize, const uint8_t* data, std::size_t dataSize,
                        const std::function<bool(const uint8_t* unit, std::size_t size)>& each,
                        bool* dataCut = nullptr);

}  // namespace fenmora
