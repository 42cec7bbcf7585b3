// The nearest names after a mistyped one, for the models and the options alike.
#include "ui/terminal/closest_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/phone_screens.h"

namespace fenmora::ui {
namespace {

TEST(ClosestNames, EditDistanceCountsEachInsertDeleteReplaceOrSwap) {
  const struct {
    std::string a, b;
    std::size_t distance;
  } rows[] = {
      {"", "", 0},
      {"", "size", 4},
      {"size", "", 4},
      {"size", "size", 0},
      {"sise", "size", 1},       // replace
      {"sze", "size", 1},        // insert
      {"sizze", "size", 1},      // delete
      {"szie", "size", 1},       // swap of two neighbours
      {"isze", "size", 1},       // a swap at the start
      {"ssie", "size", 2},       // two replaces, not a swap of "iz" and "si"
      {"kitten", "sitting", 3},  // the textbook row
      {"ca", "abc", 3},          // a swap is not edited again (optimal alignment, not full Damerau)
      {"nokia7650", "nokia3588", 4},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(EditDistance(row.a, row.b), row.distance) << row.a << " / " << row.b;
    EXPECT_EQ(EditDistance(row.b, row.a), row.distance) << row.b << " / " << row.a;
  }
}

TEST(ClosestNames, GivesTheNearestNamesWithinHalfTheTypedLength) {
  std::vector<std::string_view> models;
  for (const PhoneScreen& phone : PhoneScreenTable) models.push_back(phone.name);
  const std::vector<std::string_view> options = {"phone",      "output",      "size",          "fill",
                                                 "smooth",     "list-phones", "help",          "version",
                                                 "files-from", "null",        "keep-existing", "json"};
  using Names = std::vector<std::string>;
  const struct {
    std::string typed;
    const std::vector<std::string_view>& names;
    Names closest;
  } rows[] = {
      // Case and blanks are left out.
      {"sony ericsson z1010", models, {"Sony Ericsson z1010"}},
      {"SonyEricsson  Z1010 ", models, {"Sony Ericsson z1010"}},
      {"NOKIA(OTHER)", models, {"Nokia (other)"}},
      // Ties come in table order.
      {"Nokia 7650", models, {"Nokia 3588", "Nokia 3589"}},
      {"Motorola t725", models, {"Motorola t720", "Motorola t721", "Motorola t722"}},
      {"Siemen", models, {"Siemens"}},
      {"Sony Ericsson z1000", models, {"Sony Ericsson z1010"}},
      // Nothing near enough.
      {"iPhone 15", models, {}},
      {"", models, {}},
      {"  ", models, {}},
      {"sise", options, {"size"}},
      {"szie", options, {"size"}},
      {"jsno", options, {"json"}},
      {"keep-exsting", options, {"keep-existing"}},
      {"fil", options, {"fill"}},
      {"nul", options, {"null"}},
      {"list-phone", options, {"list-phones"}},
      {"file-from", options, {"files-from"}},
      {"bogus", options, {}},
      {"x", options, {}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ClosestNames(row.typed, row.names, 4), row.closest) << row.typed;
  }
  // At most as many as asked for, the first in table order.
  EXPECT_EQ(ClosestNames("Motorola t725", models, 2), (Names{"Motorola t720", "Motorola t721"}));
}

// Otherwise a name typed with the wrong case or blanks could mean two models, and the error would name both.
// Part of a model's name ("Nokia", "z1010") names the models that hold it, compared as the nearest names are.
TEST(ClosestNames, NamesHoldingWhatWasTyped) {
  std::vector<std::string_view> models;
  for (const PhoneScreen& phone : PhoneScreenTable) models.push_back(phone.name);
  const struct {
    std::string typed;
    std::vector<std::string> holding;
  } rows[] = {
      {"Nokia", {"Nokia 3588", "Nokia 3589", "Nokia (other)"}},
      {"z1010", {"Sony Ericsson z1010"}},
      {"p800", {"Sony Ericsson P800"}},
      {"ericssonz10", {"Sony Ericsson z1010"}},  // blanks left out
      {"LG", {"LG LX5350"}},
      {"Sony Ericsson z1010", {"Sony Ericsson z1010"}},
      {"iPhone", {}},
      {"a", {}},  // one character is held by too many names to say anything
      {"", {}},
  };
  for (const auto& row : rows) EXPECT_EQ(NamesHolding(row.typed, models), row.holding) << row.typed;
}

TEST(ClosestNames, NoTwoModelsDifferOnlyByCaseOrBlanks) {
  std::vector<std::string_view> models;
  for (const PhoneScreen& phone : PhoneScreenTable) models.push_back(phone.name);
  for (const PhoneScreen& phone : PhoneScreenTable) {
    std::string typed(phone.name);
    for (char& c : typed) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    typed += ' ';
    EXPECT_EQ(ClosestNames(typed, models, 4), std::vector<std::string>{std::string(phone.name)}) << typed;
  }
}

}  // namespace
}  // namespace fenmora::ui
