#pragma once

#include <cstddef>
#include <cstdint>

namespace fenmora {

// One channel of a pixel of coverage `alpha` laid over white, rounded to nearest: a transparent background
// shows as a viewer shows it on a light page. Every decoder that meets transparency (PNG, WebP) flattens
// through this one formula, so the window and the batch always agree.
inline uint8_t OverWhite(unsigned channel, unsigned alpha) {
  return static_cast<uint8_t>((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

// Turns `count` RGBA pixels into RGB pixels laid over white. `rgb` may be `rgba` itself: each pixel is read
// before its colour is written, never past it.
void FlattenOntoWhite(const uint8_t* rgba, uint8_t* rgb, std::size_t count);

}  // namespace fenmora
