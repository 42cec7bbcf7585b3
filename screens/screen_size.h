#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "screens/phone_screens.h"

namespace fenmora {

inline constexpr int32_t kLargestScreenSide = 8192;

// Why a text is not a screen size.
enum class ScreenSizeProblem {
  None,
  NotWxH,            // not two whole numbers joined by the separator
  WidthOutOfRange,   // the width is 0 or above kLargestScreenSide
  HeightOutOfRange,  // the height is (and the width is not)
};

struct ScreenSizeReading {
  std::optional<ScreenBox> box;
  ScreenSizeProblem problem = ScreenSizeProblem::None;
};

// "WxH" (or "WXH"): two runs of ASCII digits joined by one x or X, nothing else, each side from 1 to
// kLargestScreenSide (leading zeros allowed). The command line's --size.
ScreenSizeReading ReadScreenSize(std::string_view text);

// A size as a person types it in the model box (UTF-8): the same two numbers, joined by x, X or the sign ×,
// with blanks (spaces, tabs) allowed around either number. Nothing for any other text.
std::optional<ScreenBox> ReadTypedScreenSize(std::string_view text);

// The screen for the model box's text: a typed size is that screen; otherwise the model named exactly so,
// or DefaultScreen.
ScreenBox ScreenOfModelText(std::string_view text);

// "WxH", as sizes are written in names and lists.
std::string ScreenSizeName(ScreenBox box);

}  // namespace fenmora
