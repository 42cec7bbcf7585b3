/*
 * Holds a fixed table of phone models with their screen sizes and works out how large a picture
 * becomes on a given screen. Name lookups and the model list both read the one table, whose order
 * therefore shows in the list. Fitting is independent of the table: it takes any screen box, finds
 * one scale factor for both sides and rounds each side with the local half-even helper.
 */
#include "screens/phone_screens.h"

#include <array>
#include <cmath>

#include "base/error.h"
#include "base/messages.h"

namespace fenmora {
namespace {

// The first entry has a special role: PhoneModelListNames skips index 0, so putting another model
// first changes which name is left out.
constexpr auto kPhones = std::to_array<PhoneScreen>({
    {"Hitachi P300", {120, 160}},
    {"LG LX5350", {120, 133}},
    {"Motorola V60 color", {96, 64}},
    {"Motorola t720", {120, 160}},
    {"Motorola t721", {120, 160}},
    {"Motorola t722", {120, 160}},
    {"Motorola t730", {120, 160}},
    {"NEC 515", {128, 160}},
    {"NEC 525", {128, 160}},
    {"Nokia 3588", {96, 65}},
    {"Nokia 3589", {96, 65}},
    {"Nokia (other)", {128, 128}},
    {"Sanyo 4900", {128, 120}},
    {"Sanyo 5300", {176, 132}},
    {"Sanyo 8100", {128, 160}},
    {"Sanyo RL2000", {128, 120}},
    {"Sanyo RL2500", {176, 132}},
    {"Sanyo VM4500", {176, 132}},
    {"Samsung a500", {128, 160}},
    {"Samsung a600", {128, 160}},
    {"Samsung e715", {128, 128}},
    {"Samsung n400", {128, 128}},
    {"Samsung VGA1000", {128, 160}},
    {"Samsung VI660", {128, 160}},
    {"Samsung x105", {128, 160}},
    {"Siemens", {100, 80}},
    {"Sony Ericsson t68i", {101, 80}},
    {"Sony Ericsson t300", {101, 80}},
    {"Sony Ericsson t310", {101, 80}},
    {"Sony Ericsson t226", {101, 80}},
    {"Sony Ericsson t230", {101, 80}},
    {"Sony Ericsson t610", {128, 160}},
    {"Sony Ericsson z600", {128, 160}},
    {"Sony Ericsson z1010", {176, 220}},
    {"Sony Ericsson t630", {128, 160}},
    {"Sony Ericsson P800", {208, 144}},
    {"Sony Ericsson P900", {108, 208}},
    {"Sony Ericsson z200", {128, 128}},
    {"N341i", {162, 216}},
});

}  // namespace

const std::span<const PhoneScreen> PhoneScreenTable = kPhones;

ScreenBox LookUpScreen(std::string_view name) {
  for (const auto& phone : PhoneScreenTable) {
    if (phone.name == name) return phone.box;
  }
  // The fallback equals the box of real models such as NEC 515, so the result alone can't tell an
  // unknown name from a known one; IsPhoneName can.
  return DefaultScreen;
}

bool IsPhoneName(std::string_view name) {
  for (const auto& phone : PhoneScreenTable) {
    if (phone.name == name) return true;
  }
  return false;
}

namespace {

// Round to nearest, ties to the even integer, whatever rounding mode the caller left set.
int32_t RoundHalfEven(long double value) {
  const long double floor = std::floor(value);
  const long double fraction = value - floor;
  long double rounded = floor;
  // On an exact tie only an odd floor moves up: 2.5 stays at 2, while 3.5 becomes 4.
  if (fraction > 0.5L || (fraction == 0.5L && std::fmod(floor, 2.0L) != 0)) rounded = floor + 1;
  return static_cast<int32_t>(rounded);
}

}  // namespace

FittedSize FitToScreen(int32_t sourceWidth, int32_t sourceHeight, ScreenBox screen) {
  // The ratios are taken in extended precision and the factor kept as a double, so sizes that land exactly
  // on .5 round the way they always have.
  const long double a = static_cast<long double>(sourceHeight) / screen.ScreenHeight;
  const long double b = static_cast<long double>(sourceWidth) / screen.ScreenWidth;
  // The larger ratio wins so that both sides fit. For 640 x 480 on 128 x 160, a is 3 and b is 5;
  // dividing by 5 gives 128 x 96, where 3 would give a width of 213.
  const double ScaleFactor = static_cast<double>(a > b ? a : b);
  // A 0 x 0 source (a picture that failed to load) makes the next division 0 / 0.
  if (ScaleFactor == 0 || std::isnan(ScaleFactor)) throw Error(messages::kInvalidFloatingPointOperation);
  FittedSize size;
  size.FittedHeight = RoundHalfEven(static_cast<long double>(sourceHeight) / ScaleFactor);
  size.FittedWidth = RoundHalfEven(static_cast<long double>(sourceWidth) / ScaleFactor);
  return size;
}

std::vector<std::string> PhoneModelListNames() {
  std::vector<std::string> names;
  for (std::size_t i = 1; i < PhoneScreenTable.size(); ++i) names.emplace_back(PhoneScreenTable[i].name);
  return names;
}

}  // namespace fenmora
