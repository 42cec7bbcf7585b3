/*
 * Manages a raster's pixel block: allocation, format changes, detaching from copies before a
 * write, and colour lookup. The constructor and SetFormat both go through Resize, which sizes the
 * block from the current format_, so format_ has to be set before it runs. pixels_ is the raw
 * pointer into memory_ and has to change together with it.
 */
#include "workspace/raster.h"

#include <algorithm>
#include <cstring>

#include "workspace/pixel_memory.h"

namespace fenmora {

Raster::Raster(int32_t width, int32_t height, PixelFormat format) : format_(format) {
  Resize(width, height);
}

void Raster::Resize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const std::size_t size =
      static_cast<std::size_t>(width) * BytesPerPixel() * static_cast<std::size_t>(height);
  // The new pixels come first: when they cannot be had, the raster stays as it was rather than claiming a
  // size it has no pixels for.
  auto memory = size == 0 ? nullptr : std::make_shared<PixelMemory>(size);
  memory_ = std::move(memory);
  pixels_ = memory_ ? memory_->data() : nullptr;
  width_ = width;
  height_ = height;
}

void Raster::SetFormat(PixelFormat format) {
  if (format == format_) return;
  const PixelFormat old = format_;
  format_ = format;
  try {
    // Allocates fresh pixels in the new format; the old ones are not converted.
    Resize(width_, height_);
  } catch (...) {
    // A failed Resize left the old pixels in place, so their format must come back with them.
    format_ = old;
    throw;
  }
}

uint8_t* Raster::MutableScanLine(int32_t y) {
  Detach();
  return pixels_ + y * BytesPerLine();
}

Rgb Raster::PixelColor(int32_t x, int32_t y) const {
  const uint8_t* p = ScanLine(y);
  if (format_ == PixelFormat::Indexed8) {
    const uint8_t index = p[x];
    return index < palette_.size() ? palette_[index] : Rgb{};
  }
  p += 3 * x;
  return {p[0], p[1], p[2]};
}

void Raster::Detach() {
  if (!memory_ || memory_.use_count() == 1) return;
  auto own = std::make_shared<PixelMemory>(memory_->size());
  PrefaultForWriting(own->data(), own->size());
  std::memcpy(own->data(), pixels_, memory_->size());
  memory_ = std::move(own);
  pixels_ = memory_->data();
}

}  // namespace fenmora
