/*
 * Flattens pixels front to back: pixel i is read from byte 4i and written from byte 3i, so
 * in-place writes never reach unread pixels.
 */
#include "workspace/pixels/alpha.h"

namespace fenmora {

void FlattenOntoWhite(const uint8_t* rgba, uint8_t* rgb, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, rgba += 4, rgb += 3) {
    const unsigned alpha = rgba[3];
    const uint8_t red = OverWhite(rgba[0], alpha), green = OverWhite(rgba[1], alpha);
    const uint8_t blue = OverWhite(rgba[2], alpha);
    rgb[0] = red;
    rgb[1] = green;
    rgb[2] = blue;
  }
}

}  // namespace fenmora
