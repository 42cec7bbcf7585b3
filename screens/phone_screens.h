#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fenmora {

struct ScreenBox {
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  friend bool operator==(const ScreenBox&, const ScreenBox&) = default;
};

struct PhoneScreen {
  std::string_view name;
  ScreenBox box;
};

inline constexpr ScreenBox DefaultScreen{128, 160};

// The phones the program knows, in the order the model list shows them.
extern const std::span<const PhoneScreen> PhoneScreenTable;

// The box of the model named exactly `name` (whole string, byte for byte, case-sensitive), or DefaultScreen.
ScreenBox LookUpScreen(std::string_view name);

// Whether a model is named exactly `name`.
bool IsPhoneName(std::string_view name);

struct FittedSize {
  int32_t FittedWidth = 0;
  int32_t FittedHeight = 0;
  friend bool operator==(const FittedSize&, const FittedSize&) = default;
};

// The largest size with the source's aspect ratio that fits `screen`; small sources are enlarged.
// Throws Error("Opération en virgule flottante incorrecte") for a 0 x 0 source.
FittedSize FitToScreen(int32_t sourceWidth, int32_t sourceHeight, ScreenBox screen);

// The names the model box offers: every table entry but the first, which is the box's initial text.
std::vector<std::string> PhoneModelListNames();

}  // namespace fenmora
