#include "workspace/raster.h"

#include <cstring>

#include "workspace/pixel_memory.h"

namespace fenmora {

Raster::Raster(int32_t width, int32_t height, PixelFormat format) : format_(format) {
  Resize(width, height);
}

void Raster::Resize(int32_t width, int32_t height) {
  memory_.reset();
  pixels_ = nullptr;
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
  const std::size_t size = BytesPerLine() * static_cast<std::size_t>(height_);
  if (size == 0) return;
  memory_ = std::make_shared<PixelMemory>(size);
  pixels_ = memory_->data();
}

void Raster::SetFormat(PixelFormat format) {
  if (format == format_) return;
  format_ = format;
  Resize(width_, height_);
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
