/*
 * Scales a whole source raster into a rectangle of a target, by nearest pixel or by averaging.
 * StretchDraw turns away empty or unsupported draws, clips, and hands over to PointSample or
 * Halftone, which rely on those checks for non-zero divisors and valid rows. Both take the scale
 * from the full rectangle and use the clip only to choose which pixels to write, so a partly
 * hidden draw shows the same pixels there as a full one.
 */
#include "workspace/pixels/stretch.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace fenmora {
namespace {

// Pixel x of a row of a 24-bit target.
void PutColour(uint8_t* row, int32_t x, Rgb colour) {
  row[3 * x] = colour.red;
  row[3 * x + 1] = colour.green;
  row[3 * x + 2] = colour.blue;
}

void PointSample(Raster& target, Rect rect, const Raster& source, Rect clip) {
  const auto columns = NearestIndices(rect.Width(), source.Width());
  const auto rows = NearestIndices(rect.Height(), source.Height());
  const bool sameFormat = target.Format() == source.Format();
  const int bytes = source.BytesPerPixel();
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    const uint8_t* in = source.ScanLine(rows[y - rect.top]);
    uint8_t* out = target.MutableScanLine(y);
    for (int32_t x = clip.left; x < clip.right; ++x) {
      const int32_t sx = columns[x - rect.left];
      // Equal formats copy raw bytes, so palette indices move unchanged and neither palette is
      // consulted.
      if (sameFormat) {
        std::memcpy(out + bytes * x, in + bytes * sx, bytes);
      } else {
        PutColour(out, x, source.PixelColour(sx, rows[y - rect.top]));
      }
    }
  }
}

// The average colour of the source pixels that the target pixel covers. Runs only on displays below 8 bits:
// on an 8-bit display the photo is decoded to 8 bits and point-sampled.
void Halftone(Raster& target, Rect rect, const Raster& source, Rect clip) {
  const int64_t sw = source.Width(), sh = source.Height(), dw = rect.Width(), dh = rect.Height();
  for (int32_t y = clip.top; y < clip.bottom; ++y) {
    const int64_t ty = y - rect.top;
    const int32_t y0 = static_cast<int32_t>(ty * sh / dh);
    // The start rounds down and the end rounds up, so a partly covered row counts in full: 5
    // source rows onto 2 give rows 0 to 2 and 2 to 4, both using row 2.
    const int32_t y1 = std::max<int32_t>(y0 + 1, static_cast<int32_t>(((ty + 1) * sh + dh - 1) / dh));
    uint8_t* out = target.MutableScanLine(y);
    for (int32_t x = clip.left; x < clip.right; ++x) {
      const int64_t tx = x - rect.left;
      const int32_t x0 = static_cast<int32_t>(tx * sw / dw);
      const int32_t x1 = std::max<int32_t>(x0 + 1, static_cast<int32_t>(((tx + 1) * sw + dw - 1) / dw));
      uint64_t r = 0, g = 0, b = 0, n = 0;
      for (int32_t sy = y0; sy < y1; ++sy) {
        for (int32_t sx = x0; sx < x1; ++sx, ++n) {
          const Rgb c = source.PixelColour(sx, sy);
          r += c.red, g += c.green, b += c.blue;
        }
      }
      // Adding n / 2 rounds to nearest: a sum of 5 over 2 pixels gives 3. n is at least 1, as both
      // spans hold a pixel.
      PutColour(out, x,
                {static_cast<uint8_t>((r + n / 2) / n), static_cast<uint8_t>((g + n / 2) / n),
                 static_cast<uint8_t>((b + n / 2) / n)});
    }
  }
}

}  // namespace

std::vector<int32_t> NearestIndices(int32_t count, int32_t sourceSize) {
  std::vector<int32_t> indices(static_cast<std::size_t>(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) {
    // Doubling puts the centre of position i at the odd number 2i + 1 without fractions: 4 source
    // pixels onto 2 take indices 1 and 3, and 2 onto 4 take 0, 0, 1, 1.
    indices[i] = static_cast<int32_t>((2 * static_cast<int64_t>(i) + 1) * sourceSize /
                                      (2 * static_cast<int64_t>(count)));
  }
  return indices;
}

StretchMode StretchModeFor(int displayDepth, const Raster& source) {
  // A 24-bit source is averaged at depth 8, an 8-bit one only below 8; at depth 16 both are
  // point-sampled.
  return displayDepth <= 8 && source.BitsPerPixel() > displayDepth ? StretchMode::Halftone
                                                                   : StretchMode::PointSample;
}

void StretchDraw(Raster& target, Rect rect, const Raster& source, StretchMode mode) {
  if (source.IsEmpty() || rect.Width() <= 0 || rect.Height() <= 0) return;
  const Rect clip{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, target.Width()),
                  std::min(rect.bottom, target.Height())};
  if (clip.Width() <= 0 || clip.Height() <= 0) return;
  const bool copiesIndices = mode == StretchMode::PointSample && target.Format() == source.Format();
  if (target.Format() != PixelFormat::Rgb24 && !copiesIndices) return;
  if (mode == StretchMode::Halftone) {
    Halftone(target, rect, source, clip);
  } else {
    PointSample(target, rect, source, clip);
  }
}

}  // namespace fenmora
