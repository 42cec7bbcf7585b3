// Moving the photo view with the wheel, a touchpad and a drag: every move goes through the scroll bars, so
// the bars keep their range and the view shows the bitmap's window at the bars' positions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "tests/ui/ui_test_support.h"

namespace fenmora::test_support {
namespace {

enum class Over { View, HorizontalBar, VerticalBar };

struct Step {
  enum Kind { Wheel, Drag } kind = Wheel;
  Over over = Over::View;
  QPoint angle;   // Wheel: eighths of a degree (120 a notch); positive turns away from the user
  QPoint pixels;  // Wheel: a touchpad's pixels, or none
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  QPoint from, to;  // Drag: where the button goes down and up, in the view
  Qt::MouseButton button = Qt::LeftButton;
  bool doubleClick = false;                    // Drag: the button goes down as a double click's second press
  Qt::MouseButton alsoClicked = Qt::NoButton;  // Drag: another button pressed and released half way
  int times = 1;
};

Step Notches(Over over, QPoint angle, int times = 1, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  Step step;
  step.over = over, step.angle = angle, step.times = times, step.modifiers = modifiers;
  return step;
}
Step Touchpad(QPoint pixels) {
  Step step;
  step.angle = pixels * 3, step.pixels = pixels;  // what the system reckons in degrees too
  return step;
}
Step DragFromTo(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
  Step step;
  step.kind = Step::Drag, step.from = from, step.to = to, step.button = button;
  return step;
}

// A drag started by a double click's second press.
Step DoubleClickDragFromTo(QPoint from, QPoint to) {
  Step step = DragFromTo(from, to);
  step.doubleClick = true;
  return step;
}

// A left-button drag during which another button is clicked.
Step DragClickingAnotherButton(QPoint from, QPoint to, Qt::MouseButton other) {
  Step step = DragFromTo(from, to);
  step.alsoClicked = other;
  return step;
}

constexpr QPoint kDown{0, -120};  // one notch towards the user: the photo's lower part comes into view
constexpr QPoint kUp{0, 120};

struct Row {
  const char* description;
  QSize photo;   // empty for none loaded
  QPoint start;  // the bars' positions before the steps
  std::vector<Step> steps;
  QPoint end;  // the bars' positions after them
};

// A 1000 x 800 photo: ScrollBar1 runs 0 to 678 and ScrollBar2 0 to 406. An eighth of the view is 49.125
// rows (393 / 8) or 40.125 columns (321 / 8).
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"a notch down over the view moves ScrollBar2 by an eighth of the view's height",
       {1000, 800},
       {},
       {Notches(Over::View, kDown)},
       {0, 49}},
      {"eight notches move exactly the view's height",
       {1000, 800},
       {},
       {Notches(Over::View, kDown, 8)},
       {0, 393}},
      {"a notch up moves back", {1000, 800}, {100, 200}, {Notches(Over::View, kUp)}, {100, 151}},
      {"a fine wheel's eighth of a notch, eight times, is one notch",
       {1000, 800},
       {},
       {Notches(Over::View, {0, -15}, 8)},
       {0, 49}},
      {"over the vertical bar the wheel moves it the same",
       {1000, 800},
       {},
       {Notches(Over::VerticalBar, kDown, 2)},
       {0, 98}},
      {"Shift and the wheel move ScrollBar1 by an eighth of the view's width",
       {1000, 800},
       {},
       {Notches(Over::View, kDown, 1, Qt::ShiftModifier)},
       {40, 0}},
      {"a horizontal wheel moves ScrollBar1",
       {1000, 800},
       {300, 0},
       {Notches(Over::View, {120, 0}, 3)},
       {180, 0}},
      {"over the horizontal bar any wheel moves that bar",
       {1000, 800},
       {},
       {Notches(Over::HorizontalBar, kDown, 2)},
       {80, 0}},
      {"a touchpad moves by its pixels as they come",
       {1000, 800},
       {50, 50},
       {Touchpad({-7, -13}), Touchpad({3, 1})},
       {54, 62}},
      {"the wheel stops at Max",
       {1000, 800},
       {},
       {Notches(Over::View, kDown, 20), Notches(Over::View, kDown, 1, Qt::ShiftModifier),
        Notches(Over::View, {-120 * 30, 0})},
       {678, 406}},
      {"and at Min", {1000, 800}, {10, 10}, {Notches(Over::View, kUp, 3), Touchpad({500, 500})}, {0, 0}},
      {"dragging the photo moves the bars the other way",
       {1000, 800},
       {100, 100},
       {DragFromTo({200, 200}, {150, 120})},
       {150, 180}},
      {"a drag stops at Min and at Max",
       {1000, 800},
       {100, 100},
       {DragFromTo({10, 10}, {300, 380}), DragFromTo({300, 300}, {-2000, -2000})},
       {678, 406}},
      {"a double click's second press starts a drag as a press does",
       {1000, 800},
       {100, 100},
       {DoubleClickDragFromTo({200, 200}, {150, 120})},
       {150, 180}},
      {"releasing another button half way does not end a left-button drag",
       {1000, 800},
       {100, 100},
       {DragClickingAnotherButton({200, 200}, {150, 120}, Qt::RightButton),
        DragClickingAnotherButton({150, 120}, {100, 40}, Qt::MiddleButton)},
       {200, 260}},
      {"the right button drags nothing",
       {1000, 800},
       {100, 100},
       {DragFromTo({200, 200}, {100, 100}, Qt::RightButton)},
       {100, 100}},
      {"a bar the photo does not need stays where it is",
       {1000, 300},
       {},
       {Notches(Over::View, kDown, 3), DragFromTo({100, 100}, {50, 50})},
       {50, 0}},
      {"before any load the disabled bars never move",
       {},
       {},
       {Notches(Over::View, kDown), Notches(Over::View, kDown, 1, Qt::ShiftModifier),
        DragFromTo({100, 100}, {50, 50})},
       {0, 0}},
  };
  return rows;
}

QWidget* Target(ui::TForm1& f, Over over) {
  switch (over) {
    case Over::View:
      return f.Image1;
    case Over::HorizontalBar:
      return f.ScrollBar1;
    case Over::VerticalBar:
      return f.ScrollBar2;
  }
  return nullptr;
}

void Apply(ui::TForm1& f, const Step& step) {
  if (step.kind == Step::Drag) {
    if (step.doubleClick) {
      // Qt gives the view the double click's second press as a double-click event alone, the button held.
      QTest::mouseDClick(f.Image1, step.button, {}, step.from);
    } else {
      QTest::mousePress(f.Image1, step.button, {}, step.from);
    }
    const QPoint halfWay = (step.from + step.to) / 2;
    QTest::mouseMove(f.Image1, halfWay);
    if (step.alsoClicked != Qt::NoButton) {
      QTest::mousePress(f.Image1, step.alsoClicked, {}, halfWay);
      QTest::mouseRelease(f.Image1, step.alsoClicked, {}, halfWay);
    }
    QTest::mouseMove(f.Image1, step.to);
    QTest::mouseRelease(f.Image1, step.button, {}, step.to);
    return;
  }
  QWidget* over = Target(f, step.over);
  const QPointF at(over->width() / 2.0, over->height() / 2.0);
  for (int i = 0; i < step.times; ++i) {
    QWheelEvent wheel(at, over->mapToGlobal(at), step.pixels, step.angle, Qt::NoButton, step.modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &wheel);
  }
}

// The view shows the bitmap's window at the bars' positions, and nothing past the photo's edge.
std::string ViewDifference(ui::TForm1& f) {
  const Raster& bitmap = f.workspace().ViewBitmap();
  const Rgb background = ToRgb(f.palette().color(QPalette::Window));
  const int h = f.ScrollBar1->value(), v = f.ScrollBar2->value();
  const Raster& kept = f.Image1->Pixels();
  return FirstDifference(ViewShot(f), 321, 393, [&](int x, int y) {
    const bool inside =
        x < kept.Width() && y < kept.Height() && h + x < bitmap.Width() && v + y < bitmap.Height();
    return inside ? bitmap.PixelColour(h + x, v + y) : background;
  });
}

TEST(ViewScrolling, WheelTouchpadAndDragMoveTheBarsAndTheViewFollows) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.description);
    MainWindowTest t;
    ui::TForm1& f = t.form();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    const bool loaded = !row.photo.isEmpty();
    if (loaded) t.ClickLoad(t.WritePhoto("photo.jpg", row.photo.width(), row.photo.height()));
    f.ScrollBar1->setValue(row.start.x());
    f.ScrollBar2->setValue(row.start.y());
    const int horizontalMax = f.ScrollBar1->maximum(), verticalMax = f.ScrollBar2->maximum();
    const bool horizontalEnabled = f.ScrollBar1->isEnabled(), verticalEnabled = f.ScrollBar2->isEnabled();

    for (const Step& step : row.steps) {
      Apply(f, step);
      if (loaded) {
        EXPECT_EQ(ViewDifference(f), "");
      }
    }
    ASSERT_TRUE(t.errors().shown.empty());
    EXPECT_EQ(QPoint(f.ScrollBar1->value(), f.ScrollBar2->value()), row.end);
    // The bars' own rules stand: the range and the enabled state are as the loads left them.
    EXPECT_EQ(f.ScrollBar1->maximum(), horizontalMax);
    EXPECT_EQ(f.ScrollBar2->maximum(), verticalMax);
    EXPECT_EQ(f.ScrollBar1->isEnabled(), horizontalEnabled);
    EXPECT_EQ(f.ScrollBar2->isEnabled(), verticalEnabled);
  }
}

TEST(ViewScrolling, EveryMoveIsOneChangeOfTheBarThatMoved) {
  MainWindowTest t;
  ui::TForm1& f = t.form();
  t.ClickLoad(t.WritePhoto("photo.jpg", 1000, 800));
  std::vector<int> horizontal, vertical;
  QObject::connect(f.ScrollBar1, &QScrollBar::valueChanged, [&](int v) { horizontal.push_back(v); });
  QObject::connect(f.ScrollBar2, &QScrollBar::valueChanged, [&](int v) { vertical.push_back(v); });
  Apply(f, Notches(Over::View, kDown, 2));
  Apply(f, Notches(Over::View, kUp, 3));  // the third stops at 0: no change
  Apply(f, DragFromTo({100, 100}, {90, 100}));
  EXPECT_EQ(vertical, (std::vector<int>{49, 98, 49, 0}));
  EXPECT_EQ(horizontal, (std::vector<int>{5, 10}));
}

}  // namespace
}  // namespace fenmora::test_support
