#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace fenmora {

class PixelMemory;
struct PageLevers;

struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Left, top, right, bottom; right and bottom are exclusive.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class PixelFormat { Rgb24, Indexed8 };

// A grid of pixels, rows top to bottom, either 3 bytes (red, green, blue) a pixel or 1 byte indexing a
// palette. Copies share their pixels until one of them writes (copy-on-write), so handing a raster to a view
// costs nothing. Rows are packed: a row is exactly Width() * BytesPerPixel() bytes.
class Raster {
 public:
  Raster() = default;
  Raster(int32_t width, int32_t height, PixelFormat format = PixelFormat::Rgb24);
  // The same, with the pixel memory asked of the kernel as `levers` say.
  Raster(int32_t width, int32_t height, PixelFormat format, const PageLevers& levers);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool IsEmpty() const { return width_ <= 0 || height_ <= 0; }
  PixelFormat Format() const { return format_; }
  int BytesPerPixel() const { return format_ == PixelFormat::Rgb24 ? 3 : 1; }
  int BitsPerPixel() const { return BytesPerPixel() * 8; }
  std::size_t BytesPerLine() const { return static_cast<std::size_t>(width_) * BytesPerPixel(); }

  // Gives the raster new dimensions and fresh pixels (black, or palette entry 0); the format is kept.
  // Throws Error("Mémoire insuffisante") when the pixels cannot be held, leaving the raster as it was.
  void Resize(int32_t width, int32_t height);

  const uint8_t* ScanLine(int32_t y) const { return pixels_ + y * BytesPerLine(); }
  // Writing access; detaches this raster from any copy it shares pixels with.
  uint8_t* MutableScanLine(int32_t y);

  const std::vector<Rgb>& Palette() const { return palette_; }
  void SetPalette(std::vector<Rgb> palette) { palette_ = std::move(palette); }

  // The colour of one pixel, looked up in the palette for an 8-bit raster.
  Rgb PixelColour(int32_t x, int32_t y) const;

  // Whether both rasters use the same pixel memory (a copy nobody has written to yet).
  bool SharesPixelsWith(const Raster& other) const { return memory_ && memory_ == other.memory_; }

 private:
  void Allocate(int32_t width, int32_t height, const PageLevers& levers);
  void Detach();

  int32_t width_ = 0;
  int32_t height_ = 0;
  PixelFormat format_ = PixelFormat::Rgb24;
  std::shared_ptr<PixelMemory> memory_;
  uint8_t* pixels_ = nullptr;
  std::vector<Rgb> palette_;
};

// Copies `sourceRect` of `source` to `target` at (targetLeft, targetTop), one to one. Only the part that lies
// inside both rasters is copied; nothing outside either is read or written. An 8-bit source's pixels go into
// a 24-bit target as their palette colours. A 24-bit source is not copied into an 8-bit target, which has no
// palette to match its colours to: the target stays as it was.
void CopyRect(Raster& target, int32_t targetLeft, int32_t targetTop, const Raster& source, Rect sourceRect);

}  // namespace fenmora
