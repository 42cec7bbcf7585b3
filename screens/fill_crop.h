#pragma once

#include <cstdint>

#include "screens/phone_screens.h"

namespace fenmora {

// A part of a picture: its left and top pixel, and its size.
struct CropRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const CropRect&, const CropRect&) = default;
};

// The largest centred part of a sourceWidth x sourceHeight picture with the screen's shape, its sides rounded
// to the nearest whole pixel (halves up) and kept from 1 to the picture's side; empty for an empty picture or
// screen.
CropRect FillCrop(int32_t sourceWidth, int32_t sourceHeight, ScreenBox screen);

}  // namespace fenmora
