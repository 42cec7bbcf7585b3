/*
 * Builds the upright raster by walking its own pixels in order and fetching each from its stored
 * place, so each upright pixel is written once.
 */
#include "workspace/formats/jpeg/turn_upright.h"

#include <cstring>

namespace fenmora {

Raster TurnedUpright(const Raster& stored, Orientation orientation) {
  if (orientation == Orientation::Upright || stored.IsEmpty()) return stored;
  const bool swapped = SwapsSides(orientation);
  const int32_t width = swapped ? stored.Height() : stored.Width();
  const int32_t height = swapped ? stored.Width() : stored.Height();
  Raster upright(width, height);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* out = upright.MutableScanLine(y);
    for (int32_t x = 0; x < width; ++x) {
      // The sides passed are the stored ones, not the swapped ones: a 4000 x 3000 raster with
      // orientation 6 is walked as 3000 x 4000.
      const StoredPoint from = StoredPointOf(orientation, x, y, stored.Width(), stored.Height());
      std::memcpy(out + 3 * static_cast<std::size_t>(x),
                  stored.ScanLine(from.y) + 3 * static_cast<std::size_t>(from.x), 3);
    }
  }
  return upright;
}

}  // namespace fenmora
