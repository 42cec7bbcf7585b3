#include "ui/terminal/phone_name_check.h"

#include <algorithm>
#include <vector>

#include "screens/phone_screens.h"
#include "ui/terminal/closest_names.h"

namespace fenmora::ui {
namespace {

constexpr std::size_t kMostSuggested = 4;

// "A", "A" or "B", "A", "B" or "C"; with `last` false, "A", "B", "C", the list going on after it.
std::string QuotedChoices(const std::vector<std::string>& names, bool last) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += last && i + 1 == names.size() ? " or " : ", ";
    text += "\"" + names[i] + "\"";
  }
  return text;
}

}  // namespace

std::string UnknownPhoneError(std::string_view name) {
  if (IsPhoneName(name)) return "";
  std::vector<std::string_view> models;
  for (const PhoneScreen& phone : PhoneScreenTable) models.push_back(phone.name);
  std::string error = "no phone is named \"" + std::string(name) + "\"";
  // The models whose names hold what was typed ("Nokia", "z1010") come first, then those spelled nearly
  // the same.
  std::vector<std::string> suggested = NamesHolding(name, models);
  const std::size_t holding = suggested.size();
  for (std::string& close : ClosestNames(name, models, kMostSuggested)) {
    if (std::find(suggested.begin(), suggested.end(), close) == suggested.end())
      suggested.push_back(std::move(close));
  }
  if (suggested.size() > kMostSuggested) suggested.resize(kMostSuggested);
  if (holding > kMostSuggested) {
    error += " (did you mean " + QuotedChoices(suggested, false) + " or another of the " +
             std::to_string(holding) + " models whose names hold \"" + std::string(name) + "\"?)";
  } else if (!suggested.empty()) {
    error += " (did you mean " + QuotedChoices(suggested, true) + "?)";
  }
  const std::string width = std::to_string(DefaultScreen.ScreenWidth);
  const std::string height = std::to_string(DefaultScreen.ScreenHeight);
  return error + "; fenmora --list-phones lists the " + std::to_string(PhoneScreenTable.size()) +
         " models, and --size " + width + "x" + height + " gives the default " + width + " \u00d7 " + height +
         " screen";
}

}  // namespace fenmora::ui
