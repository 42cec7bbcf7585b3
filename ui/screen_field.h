#pragma once

#include "workspace/pixels/raster.h"

namespace fenmora::ui {

inline constexpr Rgb kFieldGreen{0, 255, 0};
inline constexpr Rgb kFieldFrame{0, 0, 0};
inline constexpr Rgb kFieldDot{206, 36, 255};

// The phone-screen-like field behind the produced-picture preview: 305 x 257, bright green inside a 3-pixel
// black frame, with a purple dot every 8 pixels starting at (4, 7).
Raster ScreenField();

}  // namespace fenmora::ui
