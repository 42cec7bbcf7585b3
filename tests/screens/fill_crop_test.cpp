/*
 * Pins down, with tables of worked cases, the integer arithmetic that chooses which part of a
 * photo fills a screen. A focus runs from 0 to 10000 on either axis, in hundredths of a percent:
 * ParseFocus reads it from typed percentages, FocusText writes it back, and FillCrop turns it into
 * a pixel offset. ShiftedFocus goes the other way, from a move in pixels to a new focus. The two
 * directions must round in opposite ways to agree, so a change to the rounding in one needs the
 * same care in the other. The cases share no state and can run in any order.
 */
#include "screens/fill_crop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace fenmora {
namespace {

TEST(FillCrop, TakesTheLargestCentredPartWithTheScreensShape) {
  // One side of the photo is kept whole; the other is that side scaled by the screen's ratio,
  // rounded to nearest and never below 1. The offset is half the leftover room, rounded down. A 10
  // x 10 photo for 240 x 320 gives a width of 10 · 240 / 320 = 7.5, so 8, and a left of (10 − 8) /
  // 2 = 1.
  const struct {
    const char* why;
    int32_t width, height;
    ScreenBox screen;
    CropRect crop;  // left, top, width, height
  } cases[] = {
      {"landscape photo, portrait screen: 2241.5 rounds up", 5312, 2988, {240, 320}, {1535, 0, 2241, 2988}},
      {"portrait photo, landscape screen", 2988, 5312, {320, 240}, {0, 1535, 2988, 2241}},
      {"exactly the screen's shape: all of it", 480, 640, {240, 320}, {0, 0, 480, 640}},
      {"same size as the screen", 176, 220, {176, 220}, {0, 0, 176, 220}},
      {"a half rounds up", 10, 3, {1, 2}, {4, 0, 2, 3}},
      // 2044·80 = 1619·101 + 1 and 2097·80 = 1661·101 − 1: a hair off the shape keeps the whole photo.
      {"W·h = H·w + 1", 2044, 1619, {101, 80}, {0, 0, 2044, 1619}},
      {"W·h = H·w − 1", 2097, 1661, {101, 80}, {0, 0, 2097, 1661}},
      {"smaller than the screen: enlarged from its middle", 10, 10, {240, 320}, {1, 0, 8, 10}},
      {"1 x 1 photo", 1, 1, {240, 320}, {0, 0, 1, 1}},
      {"1 x 1 photo and screen", 1, 1, {1, 1}, {0, 0, 1, 1}},
      {"a side under half a pixel becomes 1", 1000, 1, {1, 8192}, {499, 0, 1, 1}},
      {"a thin photo, a wide screen", 1, 1000, {240, 320}, {0, 499, 1, 1}},
      {"largest photo, widest screen", 65535, 65535, {8192, 1}, {0, 32763, 65535, 8}},
      {"largest photo, nearly square screen", 65535, 65534, {8192, 8191}, {0, 3, 65535, 65527}},
      {"largest photo, tallest screen", 65535, 1, {1, 8192}, {32767, 0, 1, 1}},
      // 65535·65534 is past 32 bits.
      {"products past 32 bits", 65535, 65535, {65535, 65534}, {0, 0, 65535, 65534}},
      {"an empty photo", 0, 0, {240, 320}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const CropRect crop = FillCrop(c.width, c.height, c.screen);
    EXPECT_EQ(crop, c.crop) << crop.left << "," << crop.top << " " << crop.width << "x" << crop.height;
  }
}

// The focus places the part in the room beside it: ⌊room · x / 10000⌋, so 50,50 is the centred part above.
TEST(FillCrop, PlacesThePartAtTheFocus) {
  // The focus moves the part but never resizes it, and an axis without room ignores its value.
  // Limiting the focus keeps the part inside the photo: in the last case the room is 10 − 2 = 8,
  // and 20000 taken as it stands would start at 16, beyond the photo's right edge.
  const struct {
    const char* why;
    int32_t width, height;
    ScreenBox screen;
    FillFocus focus;
    CropRect crop;
  } cases[] = {
      {"left edge, room 3071", 5312, 2988, {240, 320}, {0, 5000}, {0, 0, 2241, 2988}},
      {"right edge: the whole room", 5312, 2988, {240, 320}, {10000, 5000}, {3071, 0, 2241, 2988}},
      {"centre: half the odd room, rounded down",
       5312,
       2988,
       {240, 320},
       {5000, 5000},
       {1535, 0, 2241, 2988}},
      {"a quarter: 767.75 rounds down", 5312, 2988, {240, 320}, {2500, 0}, {767, 0, 2241, 2988}},
      {"hundredths: 3071 · 0.3333 = 1023.56", 5312, 2988, {240, 320}, {3333, 10000}, {1023, 0, 2241, 2988}},
      {"top of a portrait photo", 2988, 5312, {320, 240}, {5000, 0}, {0, 0, 2988, 2241}},
      {"bottom of a portrait photo", 2988, 5312, {320, 240}, {0, 10000}, {0, 3071, 2988, 2241}},
      {"no room: every focus keeps all of it", 480, 640, {240, 320}, {0, 10000}, {0, 0, 480, 640}},
      {"largest room times the largest focus", 65535, 1, {1, 8192}, {10000, 10000}, {65534, 0, 1, 1}},
      {"a focus past the scale is kept to it", 10, 3, {1, 2}, {20000, -5}, {8, 0, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const CropRect crop = FillCrop(c.width, c.height, c.screen, c.focus);
    EXPECT_EQ(crop, c.crop) << crop.left << "," << crop.top << " " << crop.width << "x" << crop.height;
  }
}

// Up to two decimals are read, so 33.33 becomes 3333 and 0.05 becomes 5. Leading zeros are
// accepted, but a sign, a space, an exponent or a bare decimal point makes the whole text invalid.
TEST(FillFocus, ReadsAndWritesTheTypedText) {
  const struct {
    const char* text;
    std::optional<FillFocus> focus;
    const char* written;  // FocusText of the focus read
  } cases[] = {
      {"50,50", FillFocus{5000, 5000}, "50,50"},
      {"0,0", FillFocus{0, 0}, "0,0"},
      {"100,100", FillFocus{10000, 10000}, "100,100"},
      {"33.33,66.7", FillFocus{3333, 6670}, "33.33,66.7"},
      {"0.05,100.00", FillFocus{5, 10000}, "0.05,100"},
      {"007,050", FillFocus{700, 5000}, "7,50"},
      {"100.01,0", std::nullopt, ""},
      {"101,0", std::nullopt, ""},
      {"1000,0", std::nullopt, ""},
      {"33.333,0", std::nullopt, ""},
      {"-1,50", std::nullopt, ""},
      {"+1,50", std::nullopt, ""},
      {"50", std::nullopt, ""},
      {"50,", std::nullopt, ""},
      {",50", std::nullopt, ""},
      {"50,50,50", std::nullopt, ""},
      {"50 ,50", std::nullopt, ""},
      {"50.,50", std::nullopt, ""},
      {".5,50", std::nullopt, ""},
      {"1e2,0", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<FillFocus> focus = ParseFocus(c.text);
    // An assertion rather than an expectation, because the lines below dereference both optionals;
    // a mismatch ends the test before the remaining cases.
    ASSERT_EQ(focus.has_value(), c.focus.has_value());
    if (!focus) continue;
    EXPECT_EQ(*focus, *c.focus);
    // The written form is the shortest one, not the typed one: 100.00 comes back as 100 and 007 as
    // 7.
    EXPECT_EQ(FocusText(*focus), c.written);
    EXPECT_EQ(ParseFocus(FocusText(*focus)), focus) << "the written text reads back";
  }
}

TEST(FillFocus, FollowsAShiftOfThePartInItsRoom) {
  // The result is the smallest focus that reaches the target pixel, because FillCrop rounds down.
  // With a room of 560, 5000 starts at 280 and a shift of −80 aims at 200; 3571 would give 199.98
  // and so start at 199, while 3572 gives 200.
  const struct {
    const char* why;
    int32_t focus, room;
    double shift;
    int32_t moved;
  } cases[] = {
      {"a pixel of a 10000-pixel room is one step", 5000, 10000, 1, 5001},
      {"80 pixels left of the centre of 560: 3571.4 reaches 200 only from 3572", 5000, 560, -80, 3572},
      {"a room past the scale: the nearest focus to the pixel", 5000, 20000, 1, 5001},
      {"the whole room to the left", 5000, 3071, -1535.5, 0},
      {"past the left edge stays at it", 5000, 3071, -99999, 0},
      {"past the right edge stays at it", 5000, 3071, 99999, 10000},
      {"a third of a room of 3: the smallest focus that starts on pixel 1", 0, 3, 1, 3334},
      {"to the nearest pixel", 0, 3, 0.49, 0},
      {"no room: the focus stays", 1234, 0, 50, 1234},
      {"a shift that is no number: the focus stays", 1234, 10, std::nan(""), 1234},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // A room of 0 and a NaN shift need their own way out: the first would be a divisor of zero,
    // and the second passes through ordinary range comparisons and has no defined conversion to an
    // integer.
    EXPECT_EQ(ShiftedFocus(c.focus, c.room, c.shift), c.moved);
  }
}

}  // namespace
}  // namespace fenmora
