#include "ui/terminal/phone_name_check.h"

#include <vector>

#include "screens/phone_screens.h"
#include "ui/terminal/closest_names.h"

namespace fenmora::ui {
namespace {

constexpr std::size_t kMostSuggested = 4;

// "A", "A" or "B", "A", "B" or "C".
std::string QuotedChoices(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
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
  if (const auto closest = ClosestNames(name, models, kMostSuggested); !closest.empty())
    error += " (did you mean " + QuotedChoices(closest) + "?)";
  const std::string width = std::to_string(DefaultScreen.ScreenWidth);
  const std::string height = std::to_string(DefaultScreen.ScreenHeight);
  return error + "; fenmora --list-phones lists the " + std::to_string(PhoneScreenTable.size()) +
         " models, and --size " + width + "x" + height + " gives the default " + width + " \u00d7 " + height +
         " screen";
}

}  // namespace fenmora::ui
