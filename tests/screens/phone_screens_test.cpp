/*
 * Pins the phone table, the lookup by name, the fitting arithmetic and the list of model names to
 * fixed values. The table is spelled out in full once and later tests loop over it, so a new entry
 * must also go into the expected list and is then fitted along with the rest. A lookup that misses
 * is expected to give DefaultScreen.
 */
#include "screens/phone_screens.h"

#include <gtest/gtest.h>

#include <set>

#include "base/error.h"

namespace fenmora {
namespace {

TEST(PhoneScreenTable, HoldsTheThirtyNineModelsInOrderWithTheirBoxes) {
  const std::pair<const char*, ScreenBox> expected[] = {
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
  };
  // An assertion, because the loop indexes both tables up to this size and would read past the end
  // of a shorter PhoneScreenTable.
  ASSERT_EQ(PhoneScreenTable.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(PhoneScreenTable[i].name, expected[i].first);
    EXPECT_EQ(PhoneScreenTable[i].box, expected[i].second);
    EXPECT_EQ(LookUpScreen(expected[i].first), expected[i].second);
  }
}

TEST(LookUpScreen, MatchesWholeNamesByteForByteOnly) {
  const struct {
    const char* name;
    ScreenBox box;
  } cases[] = {
      {"Siemens", {100, 80}},
      {"nokia 3588", DefaultScreen},     // case matters
      {"Hitachi P300 ", DefaultScreen},  // no trimming
      {" Siemens", DefaultScreen},
      {"Sony Ericsson", DefaultScreen},  // no partial match
      {"", DefaultScreen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.name + "'");
    EXPECT_EQ(LookUpScreen(c.name), c.box);
  }
  // The misses above compare with DefaultScreen itself and would pass whatever it held, so its
  // value is checked here. The inner parentheses keep the macro from splitting its arguments at
  // the comma.
  EXPECT_EQ(DefaultScreen, (ScreenBox{128, 160}));
}

// The side with the smaller box-to-source ratio fills the box and the other follows it: 480 x 640
// in 128 x 160 allows 128/480 = 0.267 and 160/640 = 0.25, so the height limits and the width is
// 480 x 0.25 = 120. Ties go to the even number: 5 x 120/240 = 2.5 gives 2, where rounding half up
// would give 3.
TEST(FitToScreen, KeepsTheAspectRatioAndRoundsHalfToEven) {
  const struct {
    const char* why;
    int32_t width, height;
    ScreenBox box;
    FittedSize fitted;
  } cases[] = {
      {"width limits", 640, 480, {120, 160}, {120, 90}},
      {"default box", 640, 480, {128, 160}, {128, 96}},
      {"height limits", 480, 640, {128, 160}, {120, 160}},
      {"small photo is enlarged", 64, 48, {128, 160}, {128, 96}},
      {"2.5 rounds to 2", 240, 5, {120, 160}, {120, 2}},
      {"3.5 rounds to 4", 240, 7, {120, 160}, {120, 4}},
      {"a side can round to 0", 1000, 2, {128, 160}, {128, 0}},
      {"exact fit", 128, 160, {128, 160}, {128, 160}},
      {"wide box", 5312, 2988, {208, 144}, {208, 117}},
      {"equal ratios", 1200, 1600, {120, 160}, {120, 160}},
      // 3 / (64 / 96) is 4.5 in doubles, which rounds to 4; the ratio taken in extended precision and kept
      // as a double makes it just over 4.5.
      {"extended-precision ratio", 64, 3, {96, 64}, {96, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(FitToScreen(c.width, c.height, c.box), c.fitted);
  }
}

TEST(FitToScreen, TheLimitingSideEqualsTheBoxAndTheOtherStaysInside) {
  for (const auto& phone : PhoneScreenTable) {
    // 65500 x 17 gets a height of 0 in these boxes, which passes because the checks below set only
    // upper bounds.
    for (const auto& [w, h] : {std::pair{5312, 2988}, {2988, 5312}, {1, 1}, {7, 3}, {65500, 17}}) {
      const FittedSize fitted = FitToScreen(w, h, phone.box);
      SCOPED_TRACE(std::string(phone.name) + " " + std::to_string(w) + "x" + std::to_string(h));
      EXPECT_LE(fitted.FittedWidth, phone.box.ScreenWidth);
      EXPECT_LE(fitted.FittedHeight, phone.box.ScreenHeight);
      // Either side may limit, and with equal ratios both do. A small source is enlarged until it
      // touches: 1 x 1 in 96 x 64 gives 64 x 64.
      EXPECT_TRUE(fitted.FittedWidth == phone.box.ScreenWidth ||
                  fitted.FittedHeight == phone.box.ScreenHeight);
    }
  }
}

TEST(FitToScreen, AnEmptySourceIsAnInvalidFloatingPointOperation) {
  try {
    FitToScreen(0, 0, DefaultScreen);
    // FAIL returns from the test instead of throwing, so it does not land in the catch below.
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Opération en virgule flottante incorrecte");
  }
}

TEST(PhoneModelListNames, ListsEveryEntryButTheFirstInTableOrder) {
  const auto names = PhoneModelListNames();
  ASSERT_EQ(names.size(), PhoneScreenTable.size() - 1);
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], PhoneScreenTable[i + 1].name);
  // The loop above would still pass if a later entry repeated the first one's name; this check
  // would not.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).count("Hitachi P300"), 0u);
}

}  // namespace
}  // namespace fenmora
