/*
 * Drives a real main window and checks a 321 x 393 view of a photo, with its two scroll bars, down
 * to single pixels. The table-driven test plays a row's steps in a fresh window, then compares the
 * bars, the piece of the photo the view keeps, and the screen itself with what the row expects.
 * Steps build on each other: ranges and positions left by one load carry into the next, so their
 * order is part of the case. The remaining tests cover the empty view, failed loads and a photo
 * with a colour profile.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "tests/support/icc_profiles.h"
#include "tests/ui/ui_test_support.h"

namespace fenmora::test_support {
namespace {

struct BarState {
  bool enabled;
  int maximum;
  int position;
};

enum class Bar { Horizontal, Vertical };

// One user action. The numbers a and b change meaning with the kind, and the clicks ignore them. A
// click written without a bar acts on the horizontal one, by the default below.
struct Step {
  enum Kind { Load, MoveTo, ClickArrow, ClickTrack } kind;
  int a = 0, b = 0;  // Load: width, height; MoveTo: position
  Bar bar = Bar::Horizontal;
};

Step Load(int width, int height) {
  return {Step::Load, width, height};
}
Step MoveTo(Bar bar, int position) {
  return {Step::MoveTo, position, 0, bar};
}

// The corner is stated apart from the bar positions because the two can differ: after a photo that
// fits, the bars may stay at 200 and 100 while the view shows from 0, 0.
struct Row {
  const char* description;
  std::vector<Step> steps;
  BarState horizontal, vertical;
  QPoint shownFrom;  // the photo's pixel that the view's top-left corner shows
};

// What a bar holds until a photo larger than the view on its axis is loaded. The range is already
// 0 to 100, so even a disabled bar can be moved by code.
constexpr BarState kUntouched{false, 100, 0};

// A bar's expected maximum is the photo's width less 322, or its height less 394. That is one
// short of photo minus view: 1000 wide gives 678, and the view's last column is then 678 + 320 =
// 998, leaving column 999 out of reach. A side of 321 or 393 or less leaves its bar as it was.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"before any load a bar's change draws nothing",
       {MoveTo(Bar::Horizontal, 50)},
       {false, 100, 50},
       kUntouched,
       {0, 0}},
      {"322 wide: ScrollBar1 gets 0 to 0; 100 high leaves ScrollBar2",
       {Load(322, 100)},
       {true, 0, 0},
       kUntouched,
       {0, 0}},
      {"321 x 393 fits the view: both bars untouched", {Load(321, 393)}, kUntouched, kUntouched, {0, 0}},
      {"1000 x 800 scrolled to both ends shows columns 678-998, rows 406-798",
       {Load(1000, 800), MoveTo(Bar::Horizontal, 678), MoveTo(Bar::Vertical, 406)},
       {true, 678, 678},
       {true, 406, 406},
       {678, 406}},
      {"both positions are used whichever bar moves",
       {Load(1000, 800), MoveTo(Bar::Vertical, 100), MoveTo(Bar::Horizontal, 50)},
       {true, 678, 50},
       {true, 406, 100},
       {50, 100}},
      {"an arrow click and a track click each move by one",
       {Load(1000, 800), {Step::ClickArrow}, {Step::ClickTrack}},
       {true, 678, 2},
       {true, 406, 0},
       {2, 0}},
      {"a narrower photo pulls the bar back to 478 and redraws from there",
       {Load(1000, 500), MoveTo(Bar::Horizontal, 500), Load(800, 500)},
       {true, 478, 478},
       {true, 106, 0},
       {478, 0}},
      {"a shorter photo does the same with ScrollBar2",
       {Load(1000, 800), MoveTo(Bar::Horizontal, 100), MoveTo(Bar::Vertical, 400), Load(1000, 600)},
       {true, 678, 100},
       {true, 206, 206},
       {100, 206}},
      {"a photo that fits leaves both bars enabled with their ranges and positions, shown from its corner",
       {Load(1000, 800), MoveTo(Bar::Horizontal, 200), MoveTo(Bar::Vertical, 100), Load(200, 150)},
       {true, 678, 200},
       {true, 406, 100},
       {0, 0}},
      {"a window running past the photo's edge shows only what lies inside",
       {Load(1000, 800), Load(200, 150), MoveTo(Bar::Horizontal, 120)},
       {true, 678, 120},
       {true, 406, 0},
       {120, 0}},
      {"a window wholly outside the photo shows none of it",
       {Load(1000, 800), Load(200, 150), MoveTo(Bar::Vertical, 300)},
       {true, 678, 0},
       {true, 406, 300},
       {0, 300}},
  };
  return rows;
}

void Apply(MainWindowTest& t, const Step& step) {
  QScrollBar* bar = step.bar == Bar::Horizontal ? t.form().ScrollBar1 : t.form().ScrollBar2;
  switch (step.kind) {
    case Step::Load:
      t.ClickLoad(
          t.WritePhoto(std::to_string(step.a) + "x" + std::to_string(step.b) + ".jpg", step.a, step.b));
      return;
    case Step::MoveTo:
      bar->setSliderPosition(step.a);  // as a drag of the thumb does
      return;
    case Step::ClickArrow:
      // Four pixels in from the right end and halfway down, to land on the arrow button rather
      // than the track.
      QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, bar->height() / 2));
      return;
    case Step::ClickTrack:
      // The thumb is still near the left end when the table uses this step, so three quarters
      // along is bare track beyond it.
      QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, bar->height() / 2));
      return;
  }
}

void ExpectBar(const QScrollBar* bar, const BarState& state) {
  EXPECT_EQ(bar->isEnabled(), state.enabled);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), state.maximum);
  EXPECT_EQ(bar->value(), state.position);
}

TEST(PictureView, BarsAndViewFollowLoadsAndMoves) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.description);
    // A new window for each row, since bars keep their state between loads and would pass it on to
    // the next row.
    MainWindowTest t;
    t.form().show();
    // The click steps aim at points computed from a bar's size, so the window is on screen before
    // any step runs.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.form()));
    for (const Step& step : row.steps) Apply(t, step);
    // The message is built only when the check fails, so front() is not called on an empty list.
    ASSERT_TRUE(t.errors().shown.empty()) << t.errors().shown.front().text.toStdString();
    ExpectBar(t.form().ScrollBar1, row.horizontal);
    ExpectBar(t.form().ScrollBar2, row.vertical);

    const Raster& bitmap = t.form().workspace().ViewBitmap();
    const Raster& kept = t.form().Image1->Pixels();
    // The view holds the visible part only: never more than the box, never more than the photo.
    EXPECT_EQ(kept.Width(), std::min(bitmap.Width(), 321));
    EXPECT_EQ(kept.Height(), std::min(bitmap.Height(), 393));
    // The view's piece has to be its own copy, not a reference into the whole photo's pixels.
    EXPECT_FALSE(kept.SharesPixelsWith(bitmap));

    const Rgb background = ToRgb(t.form().palette().color(QPalette::Window));
    const QPoint from = row.shownFrom;
    const QImage shot = ViewShot(t.form());
    EXPECT_EQ(FirstDifference(shot, 321, 393,
                              [&](int x, int y) {
                                // A view pixel shows the photo only if it lies in the kept piece
                                // and its photo pixel exists. With a 200 x 150 photo scrolled to
                                // 120, x = 79 maps to column 199 and is drawn, while x = 80 maps
                                // to 200 and must be background.
                                const int px = from.x() + x, py = from.y() + y;
                                const bool inside = x < kept.Width() && y < kept.Height() &&
                                                    px < bitmap.Width() && py < bitmap.Height();
                                return inside ? bitmap.PixelColour(px, py) : background;
                              }),
              "");
  }
}

TEST(PictureView, ShowsTheWindowBackgroundBeforeTheFirstLoadAndAfterAFailedOne) {
  MainWindowTest t;
  const Rgb background = ToRgb(t.form().palette().color(QPalette::Window));
  const auto plain = [&](int, int) { return background; };
  EXPECT_EQ(FirstDifference(ViewShot(t.form()), 321, 393, plain), "");
  t.ClickLoad(t.WriteGarbage("garbage.jpg"));
  t.form().ScrollBar1->setValue(10);  // the failed load left a file name: the change handler runs
  // Counted after the scroll, so it also proves that the change handler reported no second error.
  ASSERT_EQ(t.errors().shown.size(), 1u);
  EXPECT_EQ(FirstDifference(ViewShot(t.form()), 321, 393, plain), "");
}

TEST(PictureView, AFailedLoadKeepsThePreviousPhotoAndBars) {
  MainWindowTest t;
  t.ClickLoad(t.WritePhoto("photo.jpg", 500, 450));
  t.form().ScrollBar1->setValue(30);
  // Taken after the scroll to 30, so a failed load that redrew from the photo's corner would show
  // up as a difference.
  const QImage before = ViewShot(t.form());
  t.ClickLoad(t.dir().File("missing.jpg"));
  ASSERT_EQ(t.errors().shown.size(), 1u);
  ExpectBar(t.form().ScrollBar1, {true, 500 - 322, 30});
  ExpectBar(t.form().ScrollBar2, {true, 450 - 394, 0});
  EXPECT_EQ(
      FirstDifference(ViewShot(t.form()), 321, 393, [&](int x, int y) { return PixelAt(before, x, y); }), "");
}

TEST(PictureView, ShowsTheWindowOfAPhotoWithAProfileInSrgbAfterALoadAndAScroll) {
  MainWindowTest t;
  t.form().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.form()));
  const Bytes profile = P3LikeProfile();
  const std::string photo = t.dir().File("p3.jpg");
  WriteBytes(photo, WithIccProfile(ReadBytes(t.WritePhoto("untagged.jpg", 500, 450)), profile));
  t.ClickLoad(photo);
  t.form().ScrollBar1->setValue(30);
  t.form().ScrollBar2->setValue(40);
  ASSERT_TRUE(t.errors().shown.empty());

  // ViewBitmap keeps the file's own colours; the view shows its window converted.
  const Raster& bitmap = t.form().workspace().ViewBitmap();
  Bytes window;
  for (int y = 40; y < 40 + 393; ++y) {
    // Pixels are three bytes each, so column 30 starts 90 bytes into the line. Both offsets fit
    // the 500 x 450 photo: the window ends at column 350 and row 432.
    const uint8_t* row = bitmap.ScanLine(y) + 30 * 3;
    window.insert(window.end(), row, row + 321 * 3);
  }
  const Bytes expected = ReferenceToSrgb(profile, 3, false, window.data(), 321 * 393);
  // If the conversion changed nothing, the comparison below would pass even for a view that
  // skipped it.
  ASSERT_NE(expected, window);
  EXPECT_EQ(FirstDifference(ViewShot(t.form()), 321, 393,
                            [&](int x, int y) {
                              // The rows were joined without padding, so pixel (5, 2) starts at
                              // byte (2 * 321 + 5) * 3 = 1941.
                              const uint8_t* p = expected.data() + (std::size_t(y) * 321 + x) * 3;
                              return Rgb{p[0], p[1], p[2]};
                            }),
            "");
}

}  // namespace
}  // namespace fenmora::test_support
