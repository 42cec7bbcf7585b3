/*
 * Allocates raster pixels, separates shared copies before a write, and copies rectangles between
 * rasters. The constructors and Resize go through Allocate, which keeps pixels_, the raw pointer
 * that row access uses, in step with the shared memory_. MutableScanLine detaches first, so a
 * write through its pointer does not reach copies made earlier. CopyRect builds on that row
 * access, reading with ScanLine and PixelColour.
 */
#include "workspace/pixels/raster.h"

#include <algorithm>
#include <cstring>

#include "workspace/system/pixel_memory.h"

namespace fenmora {

Raster::Raster(int32_t width, int32_t height, PixelFormat format)
    : Raster(width, height, format, PageLevers{}) {}

Raster::Raster(int32_t width, int32_t height, PixelFormat format, const PageLevers& levers)
    : format_(format) {
  // format_ is already set here, which Allocate needs for its bytes per pixel.
  Allocate(width, height, levers);
}

void Raster::Resize(int32_t width, int32_t height) {
  Allocate(width, height, PageLevers{});
}

void Raster::Allocate(int32_t width, int32_t height, const PageLevers& levers) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const std::size_t size =
      static_cast<std::size_t>(width) * BytesPerPixel() * static_cast<std::size_t>(height);
  // The new pixels come first: when they cannot be had, the raster stays as it was rather than claiming a
  // size it has no pixels for.
  auto memory = size == 0 ? nullptr : std::make_shared<PixelMemory>(size, levers);
  // Letting go of the old block here leaves copies that still share it with their pixels intact.
  memory_ = std::move(memory);
  pixels_ = memory_ ? memory_->data() : nullptr;
  width_ = width;
  height_ = height;
}

uint8_t* Raster::MutableScanLine(int32_t y) {
  Detach();
  return pixels_ + y * BytesPerLine();
}

Rgb Raster::PixelColour(int32_t x, int32_t y) const {
  const uint8_t* p = ScanLine(y);
  if (format_ == PixelFormat::Indexed8) {
    const uint8_t index = p[x];
    return index < palette_.size() ? palette_[index] : Rgb{};
  }
  p += 3 * x;
  return {p[0], p[1], p[2]};
}

// The new block is filled before memory_ lets go of the shared one, so a failed allocation leaves
// the raster still sharing valid pixels.
void Raster::Detach() {
  if (!memory_ || memory_.use_count() == 1) return;
  auto own = std::make_shared<PixelMemory>(memory_->size());
  PrefaultForWriting(own->data(), own->size());
  std::memcpy(own->data(), pixels_, memory_->size());
  memory_ = std::move(own);
  pixels_ = memory_->data();
}

void CopyRect(Raster& target, int32_t targetLeft, int32_t targetTop, const Raster& source, Rect sourceRect) {
  // Clip the source rectangle to the source, then the result to the target, moving the target point along.
  int32_t left = std::max(sourceRect.left, 0), top = std::max(sourceRect.top, 0);
  int32_t right = std::min(sourceRect.right, source.Width()),
          bottom = std::min(sourceRect.bottom, source.Height());
  // A left edge of -2 aimed at target column 1 becomes source column 0 at target column 3.
  targetLeft += left - sourceRect.left;
  targetTop += top - sourceRect.top;
  if (targetLeft < 0) left -= targetLeft, targetLeft = 0;
  if (targetTop < 0) top -= targetTop, targetTop = 0;
  // Limits the width to what fits right of targetLeft: with left 4, a target 10 wide and
  // targetLeft 7, right is at most 7.
  right = std::min(right, left + target.Width() - targetLeft);
  bottom = std::min(bottom, top + target.Height() - targetTop);
  if (right <= left || bottom <= top) return;
  const bool sameFormat = target.Format() == source.Format();
  if (!sameFormat && target.Format() != PixelFormat::Rgb24) return;
  const int bytes = source.BytesPerPixel();
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* out = target.MutableScanLine(targetTop + y - top);
    if (sameFormat) {
      std::memcpy(out + bytes * targetLeft, source.ScanLine(y) + bytes * left,
                  static_cast<std::size_t>(right - left) * bytes);
      continue;
    }
    for (int32_t x = left; x < right; ++x) {
      const Rgb colour = source.PixelColour(x, y);
      uint8_t* pixel = out + 3 * (targetLeft + x - left);
      pixel[0] = colour.red, pixel[1] = colour.green, pixel[2] = colour.blue;
    }
  }
}

}  // namespace fenmora
