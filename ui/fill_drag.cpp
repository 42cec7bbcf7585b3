/*
 * Turns mouse drags and arrow keys on the preview box into requests for a new focus of the fill
 * picture. The event filter works out a focus from the current geometry and hands it to Ask, which
 * keeps only the newest one and queues a single Flush; Flush passes it to the move callback. Until
 * then the geometry callback may still report the old focus, so a new press or key starts from the
 * waiting one.
 */
#include "ui/fill_drag.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

namespace fenmora::ui {
namespace {

constexpr int32_t kKeyStep = kFocusScale / 100;  // one percent of the room

bool HasFill(const FillGeometry& g) {
  return g.part.width > 0 && g.part.height > 0 && g.pictureWidth > 0 && g.pictureHeight > 0;
}

// With no room the part already spans the photo in this direction, so the focus is left as it is.
// Otherwise the step stops at 0 or kFocusScale.
int32_t Stepped(int32_t focus, int32_t room, int32_t step) {
  if (room <= 0) return focus;
  return std::clamp(focus + step, 0, kFocusScale);
}

}  // namespace

double PreviewScale(int32_t width, int32_t height) {
  constexpr double kFieldWidth = 305, kFieldHeight = 257;
  // An empty size would divide by zero below.
  if (width <= 0 || height <= 0) return 1;
  // The tighter side decides: 610 x 1028 gives min(1, 0.5, 0.25) = 0.25.
  return std::min({1.0, kFieldWidth / width, kFieldHeight / height});
}

// The box becomes this object's QObject parent, so it deletes the filter along with itself.
FillDrag::FillDrag(QWidget* box, Geometry geometry, Move move)
    : QObject(box), box_(box), geometry_(std::move(geometry)), move_(std::move(move)) {
  box_->installEventFilter(this);
  // A click gives the preview the keyboard; Tab keeps to the window's own order of controls.
  box_->setFocusPolicy(Qt::ClickFocus);
}

FillFocus FillDrag::Dragged(QPoint shift) const {
  const FillGeometry& g = atPress_;
  // A pixel of the box is this many pixels of the photo, across and down.
  const double scale = PreviewScale(g.pictureWidth, g.pictureHeight);
  // For a picture 610 wide shown at scale 0.5 and a part 1220 wide, this is 1220 / 305 = 4 photo
  // pixels for each box pixel.
  const double across = g.part.width / (g.pictureWidth * scale);
  const double down = g.part.height / (g.pictureHeight * scale);
  // The picture follows the pointer, so its part of the photo goes the other way.
  return {ShiftedFocus(g.focus.x, g.photoWidth - g.part.width, -shift.x() * across),
          ShiftedFocus(g.focus.y, g.photoHeight - g.part.height, -shift.y() * down)};
}

void FillDrag::Ask(FillFocus focus) {
  waiting_ = focus;
  // A queued call takes whatever focus is waiting when it runs, so one is enough for many moves.
  if (flushPosted_) return;
  flushPosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared first, so that an Ask made while the move runs can queue the next call.
        flushPosted_ = false;
        Flush();
      },
      Qt::QueuedConnection);
}

void FillDrag::Flush() {
  if (!waiting_) return;
  const FillFocus focus = *waiting_;
  // Emptied before the callback, so that a focus asked for during it is kept.
  waiting_.reset();
  move_(focus);
}

bool FillDrag::eventFilter(QObject* watched, QEvent* event) {
  if (watched != box_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      // The whole drag is measured from this snapshot, so rounding does not add up from one move
      // to the next.
      atPress_ = geometry_();
      if (!HasFill(atPress_)) return false;
      if (waiting_) atPress_.focus = *waiting_;
      pressedAt_ = mouse->position().toPoint();
      box_->setCursor(Qt::ClosedHandCursor);
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // No press is recorded when it fell on a picture without a fill, and the event then passes
      // on.
      if (!pressedAt_ || !(mouse->buttons() & Qt::LeftButton)) return false;
      Ask(Dragged(mouse->position().toPoint() - *pressedAt_));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!pressedAt_ || mouse->button() != Qt::LeftButton) return false;
      Ask(Dragged(mouse->position().toPoint() - *pressedAt_));
      pressedAt_.reset();
      box_->unsetCursor();
      // The call Ask queued still arrives later, but finds nothing waiting unless another move has
      // been asked for.
      Flush();
      return true;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      const int step = (key->modifiers() & Qt::ShiftModifier) ? 10 * kKeyStep : kKeyStep;
      int across = 0, down = 0;
      // An arrow moves the picture its way, so its part of the photo goes the other way.
      switch (key->key()) {
        case Qt::Key_Left:
          across = step;
          break;
        case Qt::Key_Right:
          across = -step;
          break;
        case Qt::Key_Up:
          down = step;
          break;
        case Qt::Key_Down:
          down = -step;
          break;
        default:
          return false;
      }
      const FillGeometry g = geometry_();
      if (!HasFill(g)) return false;
      // Quick presses add up: the second one steps from the focus the first left waiting.
      FillFocus focus = waiting_.value_or(g.focus);
      focus.x = Stepped(focus.x, g.photoWidth - g.part.width, across);
      focus.y = Stepped(focus.y, g.photoHeight - g.part.height, down);
      Ask(focus);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace fenmora::ui
