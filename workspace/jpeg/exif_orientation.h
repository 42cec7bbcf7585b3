#pragma once

#include <cstddef>
#include <cstdint>

namespace fenmora {

// How a photo's stored raster must be turned to stand upright: the Exif Orientation tag's values.
// 1 upright; 2 mirrored left-right; 3 turned 180°; 4 mirrored top-bottom; 5 mirrored along the main
// diagonal (transposed); 6 stored turned 90° anticlockwise (shown turned 90° clockwise); 7 mirrored along the
// other diagonal; 8 stored turned 90° clockwise (shown turned 90° anticlockwise).
using Orientation = int;

// Whether the upright picture's width is the stored height (tags 5 to 8).
inline bool SwapsSides(Orientation orientation) {
  return orientation >= 5 && orientation <= 8;
}

// Where pixel (x, y) of the upright picture lies in the stored raster of `storedWidth` x `storedHeight`.
struct StoredPoint {
  int32_t x = 0;
  int32_t y = 0;
};
inline StoredPoint StoredPointOf(Orientation orientation, int32_t x, int32_t y, int32_t storedWidth,
                                 int32_t storedHeight) {
  const int32_t right = storedWidth - 1, bottom = storedHeight - 1;
  switch (orientation) {
    case 2:
      return {right - x, y};
    case 3:
      return {right - x, bottom - y};
    case 4:
      return {x, bottom - y};
    case 5:
      return {y, x};
    case 6:
      return {y, bottom - x};
    case 7:
      return {right - y, bottom - x};
    case 8:
      return {right - y, x};
    default:
      return {x, y};
  }
}

// Reads the Orientation tag (0x0112) from IFD0 of the first APP1 segment that starts with "Exif\0\0" in the
// JPEG bytes. Anything missing, out of range or damaged gives 1: a photo's metadata never stops it loading.
Orientation ReadExifOrientation(const uint8_t* data, std::size_t size);

}  // namespace fenmora
