#include "screens/fill_crop.h"

#include <algorithm>
#include <cmath>

namespace fenmora {
namespace {

// ⌊(2·side·numerator + denominator) / (2·denominator)⌋, the rounded side·numerator / denominator, kept from 1
// to `limit`. Sides of up to 65535 times screen sides of up to 8192 need more than 32 bits once doubled.
int32_t RoundedSide(int64_t side, int64_t numerator, int64_t denominator, int32_t limit) {
  const int64_t rounded = (2 * side * numerator + denominator) / (2 * denominator);
  return static_cast<int32_t>(std::min<int64_t>(limit, std::max<int64_t>(1, rounded)));
}

// ⌊room · focus / kFocusScale⌋ for a focus kept from 0 to kFocusScale.
int32_t Offset(int32_t room, int32_t focus) {
  const int64_t kept = std::clamp<int64_t>(focus, 0, kFocusScale);
  return static_cast<int32_t>(int64_t{room} * kept / kFocusScale);
}

// A percent with at most two decimals, in hundredths; nothing when `text` is not one or is past 100.
std::optional<int32_t> ParsePercent(std::string_view text) {
  const auto point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view decimals = point == std::string_view::npos ? "" : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.empty() || whole.size() > 3 || !digits(whole)) return std::nullopt;
  if (point != std::string_view::npos && (decimals.empty() || decimals.size() > 2 || !digits(decimals)))
    return std::nullopt;
  int32_t value = 0;
  for (const char c : whole) value = value * 10 + (c - '0');
  value *= 100;
  if (!decimals.empty()) value += (decimals[0] - '0') * 10;
  if (decimals.size() == 2) value += decimals[1] - '0';
  if (value > kFocusScale) return std::nullopt;
  return value;
}

std::string PercentText(int32_t hundredths) {
  std::string text = std::to_string(hundredths / 100);
  const int32_t fraction = hundredths % 100;
  if (fraction == 0) return text;
  text += '.';
  text += static_cast<char>('0' + fraction / 10);
  if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
  return text;
}

}  // namespace

CropRect FillCrop(int32_t sourceWidth, int32_t sourceHeight, ScreenBox screen, FillFocus focus) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || screen.ScreenWidth <= 0 || screen.ScreenHeight <= 0) return {};
  const int64_t W = sourceWidth, H = sourceHeight, w = screen.ScreenWidth, h = screen.ScreenHeight;
  CropRect crop;
  if (W * h >= H * w) {
    // The picture is at least as wide as the screen: all its height, part of its width.
    crop.height = sourceHeight;
    crop.width = RoundedSide(H, w, h, sourceWidth);
  } else {
    crop.width = sourceWidth;
    crop.height = RoundedSide(W, h, w, sourceHeight);
  }
  crop.left = Offset(sourceWidth - crop.width, focus.x);
  crop.top = Offset(sourceHeight - crop.height, focus.y);
  return crop;
}

std::string FocusText(FillFocus focus) {
  return PercentText(std::clamp(focus.x, 0, kFocusScale)) + "," +
         PercentText(std::clamp(focus.y, 0, kFocusScale));
}

std::optional<FillFocus> ParseFocus(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto x = ParsePercent(text.substr(0, comma));
  const auto y = ParsePercent(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return FillFocus{*x, *y};
}

int32_t ShiftedFocus(int32_t focus, int32_t room, double shift) {
  if (room <= 0 || !std::isfinite(shift)) return focus;
  const double start = static_cast<double>(room) * std::clamp(focus, 0, kFocusScale) / kFocusScale;
  const int64_t pixel = std::llround(std::clamp(start + shift, 0.0, static_cast<double>(room)));
  // ⌈pixel · kFocusScale / room⌉: the smallest focus whose ⌊room · focus / kFocusScale⌋ reaches the pixel.
  return static_cast<int32_t>((pixel * kFocusScale + room - 1) / room);
}

}  // namespace fenmora
