#include "screens/screen_size.h"

#include <algorithm>

namespace fenmora {
namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of a side written in digits, or 0 when it is above kLargestScreenSide. It stops growing there, so
// that no length of digits can overflow.
int32_t ScreenSide(std::string_view digits) {
  int32_t side = 0;
  for (const char digit : digits) side = std::min(side * 10 + (digit - '0'), kLargestScreenSide + 1);
  return side <= kLargestScreenSide ? side : 0;
}

ScreenSizeReading ReadSides(std::string_view width, std::string_view height) {
  if (!AllDigits(width) || !AllDigits(height)) return {std::nullopt, ScreenSizeProblem::NotWxH};
  const ScreenBox box{ScreenSide(width), ScreenSide(height)};
  if (box.ScreenWidth == 0) return {std::nullopt, ScreenSizeProblem::WidthOutOfRange};
  if (box.ScreenHeight == 0) return {std::nullopt, ScreenSizeProblem::HeightOutOfRange};
  return {box, ScreenSizeProblem::None};
}

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

constexpr std::string_view kTimesSign = "\xC3\x97";  // ×, U+00D7, in UTF-8

}  // namespace

ScreenSizeReading ReadScreenSize(std::string_view text) {
  const auto x = text.find_first_of("xX");
  if (x == std::string_view::npos) return {std::nullopt, ScreenSizeProblem::NotWxH};
  return ReadSides(text.substr(0, x), text.substr(x + 1));
}

std::optional<ScreenBox> ReadTypedScreenSize(std::string_view text) {
  std::size_t at = text.find_first_of("xX");
  std::size_t length = 1;
  if (at == std::string_view::npos) {
    at = text.find(kTimesSign);
    length = kTimesSign.size();
  }
  if (at == std::string_view::npos) return std::nullopt;
  // A second separator leaves the height with a character that is no digit, so it is refused below.
  return ReadSides(TrimBlanks(text.substr(0, at)), TrimBlanks(text.substr(at + length))).box;
}

ScreenBox ScreenOfModelText(std::string_view text) {
  if (IsPhoneName(text)) return LookUpScreen(text);
  if (const auto size = ReadTypedScreenSize(text)) return *size;
  return DefaultScreen;
}

std::string ScreenSizeName(ScreenBox box) {
  return std::to_string(box.ScreenWidth) + "x" + std::to_string(box.ScreenHeight);
}

}  // namespace fenmora
