/*
 * Checks two readers of a width and height typed as text: a strict one that names what is wrong,
 * and a lenient one that gives a size or nothing. They are tied together by a test that text taken
 * by the strict reader gives the same size in the lenient one. ScreenOfModelText is then checked
 * for its choice between a typed size, a phone's name and the default screen, which needs sizes
 * and names never to overlap.
 */
#include "screens/screen_size.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace fenmora {
namespace {

struct TypedRow {
  const char* typed;
  std::optional<ScreenBox> size;  // nothing: not a size
};

// What a person may type in the model box, and whether it reads as a screen size.
TEST(TypedScreenSize, ReadsTwoWholeNumbersJoinedByXOrTheTimesSign) {
  // The times sign is given as its two UTF-8 bytes, and the literal is split after it because a
  // hex escape would swallow the digits that follow. Each side must lie in 1..8192, so 8192 reads
  // and 8193 does not, and a number too long for 64 bits must be refused rather than wrapped into
  // range. Blanks may stand at the ends and around the sign, but not inside a number.
  const TypedRow rows[] = {
      {"1179x2556", ScreenBox{1179, 2556}},
      {"1179X2556", ScreenBox{1179, 2556}},
      {"1179\xC3\x97"
       "2556",
       ScreenBox{1179, 2556}},  // 1179×2556
      {"1179 x 2556", ScreenBox{1179, 2556}},
      {"1179 X 2556", ScreenBox{1179, 2556}},
      {"  1080\xC3\x97 2400 ", ScreenBox{1080, 2400}},
      {"\t240x320\t", ScreenBox{240, 320}},
      {"1x1", ScreenBox{1, 1}},
      {"8192x8192", ScreenBox{8192, 8192}},
      {"0128x0160", ScreenBox{128, 160}},  // as the command line reads it
      {"0x160", std::nullopt},
      {"128x0", std::nullopt},
      {"8193x100", std::nullopt},
      {"100x8193", std::nullopt},
      {"99999999999999999999x1", std::nullopt},
      {"1179x", std::nullopt},
      {"x2556", std::nullopt},
      {"x", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"1179", std::nullopt},
      {"1179 2556", std::nullopt},
      {"1179*2556", std::nullopt},
      {"1179x2556x3", std::nullopt},
      {"1179xx2556", std::nullopt},
      {"1179\xC3\x97\xC3\x97"
       "2556",
       std::nullopt},
      {"1179.5x2556", std::nullopt},
      {"-1179x2556", std::nullopt},
      {"+1179x2556", std::nullopt},
      {"1 179x2556", std::nullopt},
      {"1179x2556 px", std::nullopt},
      {"iPhone 15 1179x2556", std::nullopt},
      {"\xEF\xBC\x91"
       "x2",
       std::nullopt},                       // a full-width digit one
      {"1179\xC2\xA0x2556", std::nullopt},  // a no-break space is not a blank here
      {"Nokia 3588", std::nullopt},
  };
  for (const TypedRow& row : rows) {
    SCOPED_TRACE(row.typed);
    // Comparing optionals checks both whether the text reads and as which size.
    EXPECT_EQ(ReadTypedScreenSize(row.typed), row.size);
  }
}

// Every size the command line takes is read the same in the model box.
TEST(TypedScreenSize, TakesEverySizeTheCommandLineTakes) {
  for (const char* text : {"1x1", "240x320", "320X240", "8192x1", "007x9", "1179x2556"}) {
    SCOPED_TRACE(text);
    const ScreenSizeReading strict = ReadScreenSize(text);
    // Without this, two empty readings would compare equal below and the test would prove nothing.
    ASSERT_TRUE(strict.box);
    EXPECT_EQ(ReadTypedScreenSize(text), strict.box);
  }
}

TEST(ScreenSize, CommandLineFormIsStrictAndSaysWhichSideIsWrong) {
  struct Row {
    const char* text;
    ScreenSizeProblem problem;
  };
  // The form is judged before the range, and the width before the height: 9000x0 is wrong on both
  // sides and reports the width.
  const Row rows[] = {
      {"240x320", ScreenSizeProblem::None},
      {"240X320", ScreenSizeProblem::None},
      {"240 x 320", ScreenSizeProblem::NotWxH},
      {"240\xC3\x97"
       "320",
       ScreenSizeProblem::NotWxH},
      {" 240x320", ScreenSizeProblem::NotWxH},
      {"240", ScreenSizeProblem::NotWxH},
      {"0x320", ScreenSizeProblem::WidthOutOfRange},
      {"9000x0", ScreenSizeProblem::WidthOutOfRange},
      {"240x0", ScreenSizeProblem::HeightOutOfRange},
      {"240x8193", ScreenSizeProblem::HeightOutOfRange},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const ScreenSizeReading reading = ReadScreenSize(row.text);
    EXPECT_EQ(reading.problem, row.problem);
    EXPECT_EQ(reading.box.has_value(), row.problem == ScreenSizeProblem::None);
  }
}

TEST(ScreenOfModelText, ASizeIsItsScreenAModelItsOwnAnythingElseTheDefault) {
  // The blanks show that the lenient rules apply here, since the strict reader refuses them.
  EXPECT_EQ(ScreenOfModelText("1179 x 2556"), (ScreenBox{1179, 2556}));
  EXPECT_EQ(ScreenOfModelText("Siemens"), (ScreenBox{100, 80}));
  EXPECT_EQ(ScreenOfModelText("siemens"), DefaultScreen);
  EXPECT_EQ(ScreenOfModelText("Siemens 1179x2556"), DefaultScreen);
  // A size out of range is no size and no model either, so it falls through to the default instead
  // of raising an error.
  EXPECT_EQ(ScreenOfModelText("0x0"), DefaultScreen);
  EXPECT_EQ(ScreenOfModelText(""), DefaultScreen);
  // No model's name reads as a size, so the two rules never compete.
  for (const PhoneScreen& phone : PhoneScreenTable)
    EXPECT_FALSE(ReadTypedScreenSize(phone.name)) << phone.name;
}

TEST(ScreenSizeName, IsWidthXHeight) {
  // The name is in the strict form, with a small x and no blanks, so ReadScreenSize can read it
  // back.
  EXPECT_EQ(ScreenSizeName({1179, 2556}), "1179x2556");
}

}  // namespace
}  // namespace fenmora
