#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fenmora {

// The Exif a picture keeps of its photo's: a new little-endian TIFF block holding only the date taken
// (DateTimeOriginal, or the photo's DateTime when it has no DateTimeOriginal), the camera's Make and Model,
// Artist and Copyright, copied as the photo states them, with Orientation 1 since the picture stands upright.
// Nothing else is ever copied: no GPS, no maker notes, no thumbnail. Empty when the photo's block is damaged
// or holds none of those tags. `tiff` is the photo's TIFF block ("II*\0" or "MM\0*" first); a leading
// "Exif\0\0" is skipped.
std::vector<uint8_t> KeptExif(const uint8_t* tiff, std::size_t size);

}  // namespace fenmora
