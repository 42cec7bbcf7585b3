#include "screens/fill_crop.h"

#include <algorithm>

namespace fenmora {
namespace {

// ⌊(2·side·numerator + denominator) / (2·denominator)⌋, the rounded side·numerator / denominator, kept from 1
// to `limit`. Sides of up to 65535 times screen sides of up to 8192 need more than 32 bits once doubled.
int32_t RoundedSide(int64_t side, int64_t numerator, int64_t denominator, int32_t limit) {
  const int64_t rounded = (2 * side * numerator + denominator) / (2 * denominator);
  return static_cast<int32_t>(std::min<int64_t>(limit, std::max<int64_t>(1, rounded)));
}

}  // namespace

CropRect FillCrop(int32_t sourceWidth, int32_t sourceHeight, ScreenBox screen) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || screen.ScreenWidth <= 0 || screen.ScreenHeight <= 0) return {};
  const int64_t W = sourceWidth, H = sourceHeight, w = screen.ScreenWidth, h = screen.ScreenHeight;
  CropRect crop;
  if (W * h >= H * w) {
    // The picture is at least as wide as the screen: all its height, the middle of its width.
    crop.height = sourceHeight;
    crop.width = RoundedSide(H, w, h, sourceWidth);
  } else {
    crop.width = sourceWidth;
    crop.height = RoundedSide(W, h, w, sourceHeight);
  }
  crop.left = (sourceWidth - crop.width) / 2;
  crop.top = (sourceHeight - crop.height) / 2;
  return crop;
}

}  // namespace fenmora
