#include "ui/view_scrolling.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

namespace fenmora::ui {
namespace {

constexpr int kNotch = 120;         // eighths of a degree in one notch of a common mouse wheel
constexpr int kNotchesPerView = 8;  // a notch moves an eighth of the view

// A position past Max stops at Max, one before Min at Min; computed wide so that nothing can overflow.
void MoveTo(QScrollBar* bar, int64_t position) {
  if (bar->isEnabled())
    bar->setValue(static_cast<int>(std::clamp<int64_t>(position, bar->minimum(), bar->maximum())));
}

void MoveBy(QScrollBar* bar, int pixels) {
  if (pixels != 0) MoveTo(bar, int64_t{bar->value()} + pixels);
}

}  // namespace

ViewScrolling::ViewScrolling(QWidget* view, QScrollBar* horizontal, QScrollBar* vertical)
    : QObject(view), view_(view), horizontal_(horizontal), vertical_(vertical) {
  view->installEventFilter(this);
  horizontal->installEventFilter(this);
  vertical->installEventFilter(this);
}

bool ViewScrolling::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Wheel:
      Wheel(static_cast<const QWheelEvent&>(*event), watched == horizontal_);
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:  // a quick second press starts a drag too
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      return watched == view_ && Drag(event->type(), static_cast<const QMouseEvent&>(*event));
    default:
      return false;
  }
}

int ViewScrolling::NotchPixels(int angle, int extent, int64_t& pending) {
  // A turn the other way starts afresh rather than first paying back what the last one left.
  if ((pending > 0 && angle < 0) || (pending < 0 && angle > 0)) pending = 0;
  pending += int64_t{angle} * extent;
  const int64_t perPixel = int64_t{kNotch} * kNotchesPerView;
  const int64_t pixels = pending / perPixel;
  pending -= pixels * perPixel;
  return static_cast<int>(pixels);
}

void ViewScrolling::Wheel(const QWheelEvent& event, bool overHorizontalBar) {
  const bool touchpad = !event.pixelDelta().isNull();
  QPoint delta = touchpad ? event.pixelDelta() : event.angleDelta();
  // Shift turns a vertical wheel into a horizontal one (where the system has not done so already).
  if ((event.modifiers() & Qt::ShiftModifier) && delta.x() == 0) delta = QPoint(delta.y(), 0);
  if (overHorizontalBar) delta = QPoint(delta.x() + delta.y(), 0);
  // Turning the wheel away from the user (a positive delta) brings the photo's upper or left part into view.
  if (touchpad) {
    MoveBy(horizontal_, -delta.x());
    MoveBy(vertical_, -delta.y());
    return;
  }
  MoveBy(horizontal_, -NotchPixels(delta.x(), view_->width(), pendingX_));
  MoveBy(vertical_, -NotchPixels(delta.y(), view_->height(), pendingY_));
}

bool ViewScrolling::Drag(QEvent::Type type, const QMouseEvent& event) {
  const QPoint at = event.globalPosition().toPoint();
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
    if (event.button() != Qt::LeftButton) return false;
    grabbedAt_ = at;
    positionsAtGrab_ = QPoint(horizontal_->value(), vertical_->value());
    view_->setCursor(Qt::ClosedHandCursor);
    return true;
  }
  if (!grabbedAt_) return false;
  if (type == QEvent::MouseButtonRelease && event.button() == Qt::LeftButton) {
    grabbedAt_.reset();
    view_->unsetCursor();
    return true;
  }
  if (type == QEvent::MouseMove) {
    // The photo follows the pointer: moving the pointer right shows more of the photo's left part.
    const QPoint moved = at - *grabbedAt_;
    MoveTo(horizontal_, int64_t{positionsAtGrab_.x()} - moved.x());
    MoveTo(vertical_, int64_t{positionsAtGrab_.y()} - moved.y());
    return true;
  }
  return false;
}

}  // namespace fenmora::ui
