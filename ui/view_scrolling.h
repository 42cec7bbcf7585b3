#pragma once

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <cstdint>
#include <optional>

class QScrollBar;
class QWheelEvent;
class QMouseEvent;
class QWidget;

namespace fenmora::ui {

// Moves the photo view with a mouse wheel, a touchpad and a drag of the photo. Every move only sets a scroll
// bar's position: the bar keeps it within its range, and its change event redraws the view as when the user
// moves the bar itself. A disabled bar is never moved.
//
// - The wheel over the view or the vertical bar: one notch (120 eighths of a degree) moves the vertical bar
//   by an eighth of the view's height; a horizontal wheel, or the wheel with Shift held, moves the horizontal
//   bar by an eighth of the view's width. Finer wheels move by their share of a notch, and a touchpad's
//   pixel deltas move by exactly those pixels. Over the horizontal bar every wheel moves that bar.
// - Dragging the photo with the left button: the photo follows the pointer, the bars follow the photo.
class ViewScrolling : public QObject {
 public:
  ViewScrolling(QWidget* view, QScrollBar* horizontal, QScrollBar* vertical);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Wheel(const QWheelEvent& event, bool overHorizontalBar);
  bool Drag(QEvent::Type type, const QMouseEvent& event);
  // Turns eighths of a degree into pixels (an eighth of `extent` a notch), keeping what is left over.
  static int NotchPixels(int angle, int extent, int64_t& pending);

  QWidget* view_;
  QScrollBar* horizontal_;
  QScrollBar* vertical_;
  int64_t pendingX_ = 0;  // wheel turns not yet a whole pixel, in eighths of a degree times the extent
  int64_t pendingY_ = 0;
  std::optional<QPoint> grabbedAt_;  // where a drag started, on the screen
  QPoint positionsAtGrab_;           // the bars' positions then
};

}  // namespace fenmora::ui
