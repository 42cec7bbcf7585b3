#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Where a fill's part sits in the room it has to move in, as CSS's object-position does it: x and y in
// hundredths of a percent, from 0 (the left or top edge) to kFocusScale (the right or bottom edge).
inline constexpr int32_t kFocusScale = 10000;
struct FillFocus {
  int32_t x = kFocusScale / 2;
  int32_t y = kFocusScale / 2;
  friend bool operator==(const FillFocus&, const FillFocus&) = default;
};
inline constexpr FillFocus kCentredFocus{};

// The largest part of a sourceWidth x sourceHeight picture with the screen's shape, its sides rounded to the
// nearest whole pixel (halves up) and kept from 1 to the picture's side; empty for an empty picture or
// screen. The part sits at `focus` in the room left beside it: its left is ⌊room · x / kFocusScale⌋ (and
// its top likewise), so the centred focus gives ⌊room / 2⌋ and the edges 0 and the whole room.
CropRect FillCrop(int32_t sourceWidth, int32_t sourceHeight, ScreenBox screen,
                  FillFocus focus = kCentredFocus);

// The focus as it is typed: "X,Y", each a percent with at most two decimals and no trailing zeros ("0,50",
// "33.5,100", "12.25,0").
std::string FocusText(FillFocus focus);

// "X,Y" as a focus: each a percent from 0 to 100, digits with at most two decimals after a point; nothing
// else, no blanks. Nothing when the text is not one.
std::optional<FillFocus> ParseFocus(std::string_view text);

// One coordinate of a focus after its part was moved by `shift` pixels of the source picture (positive: the
// part goes right or down), in a room of `room` pixels, kept to the room: the smallest focus whose part
// starts on the whole pixel nearest to where it went (so each pixel of a room of up to kFocusScale pixels
// is reached exactly). With no room the part cannot move and the focus stays.
int32_t ShiftedFocus(int32_t focus, int32_t room, double shift);

}  // namespace fenmora
