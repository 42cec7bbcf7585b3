/*
 * Builds the field one pixel at a time in a fresh raster, the frame winning over the dots and the
 * dots over the green.
 */
#include "ui/screen_field.h"

namespace fenmora::ui {
namespace {

constexpr int32_t kWidth = 305, kHeight = 257, kFrame = 3;
// The last dot lands at 4 + 37 * 8 = 300 across and 7 + 30 * 8 = 247 down, short of the frame,
// which begins at 302 and 254.
constexpr int32_t kDotLeft = 4, kDotTop = 7, kDotSpacing = 8, kDotColumns = 38, kDotRows = 31;

bool OnFrame(int32_t x, int32_t y) {
  return x < kFrame || y < kFrame || x >= kWidth - kFrame || y >= kHeight - kFrame;
}

bool OnDot(int32_t x, int32_t y) {
  const int32_t dx = x - kDotLeft, dy = y - kDotTop;
  return dx >= 0 && dy >= 0 && dx % kDotSpacing == 0 && dy % kDotSpacing == 0 &&
         dx / kDotSpacing < kDotColumns && dy / kDotSpacing < kDotRows;
}

}  // namespace

Raster ScreenField() {
  Raster field(kWidth, kHeight);
  for (int32_t y = 0; y < kHeight; ++y) {
    uint8_t* row = field.MutableScanLine(y);
    for (int32_t x = 0; x < kWidth; ++x) {
      const Rgb colour = OnFrame(x, y) ? kFieldFrame : OnDot(x, y) ? kFieldDot : kFieldGreen;
      row[3 * x] = colour.red;
      row[3 * x + 1] = colour.green;
      row[3 * x + 2] = colour.blue;
    }
  }
  return field;
}

}  // namespace fenmora::ui
