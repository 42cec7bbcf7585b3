#pragma once

#include <QObject>
#include <QPoint>
#include <functional>
#include <optional>

#include "screens/fill_crop.h"

class QWidget;

namespace fenmora::ui {

// What a drag in the preview needs to know of the fill picture on show.
struct FillGeometry {
  int32_t photoWidth = 0;  // the upright photo
  int32_t photoHeight = 0;
  CropRect part;             // the photo's part the picture is made of; empty when the picture is no fill
  int32_t pictureWidth = 0;  // the picture, the screen's size
  int32_t pictureHeight = 0;
  FillFocus focus;
};

// Lets the user move a fill picture's part of the photo in the preview `box`: a drag with the left button
// moves the picture with the pointer, as a phone's wallpaper editor does (the part of the photo goes the
// other way), and the arrow keys move it one percent of its room a press (Shift: ten) while the box has the
// keyboard (a click in it gives it the keyboard; Tab does not stop there). Each move asks `move` for the
// picture at the new focus. Moves are gathered: while a picture is being made the pointer's later positions
// wait, and only the last one is made once control is back, so the picture keeps up with the hand however
// long one takes. A release makes any move still waiting at once.
class FillDrag : public QObject {
 public:
  using Geometry = std::function<FillGeometry()>;
  using Move = std::function<void(FillFocus)>;
  FillDrag(QWidget* box, Geometry geometry, Move move);

  // Makes the move still waiting, if any, now.
  void Flush();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Ask(FillFocus focus);
  // The focus after the picture was dragged by `shift` pixels of the box from where the drag started.
  FillFocus Dragged(QPoint shift) const;

  QWidget* box_;
  Geometry geometry_;
  Move move_;
  std::optional<QPoint> pressedAt_;
  FillGeometry atPress_;
  std::optional<FillFocus> waiting_;
  bool flushPosted_ = false;
};

// How much the preview shrinks a picture of width x height to show it whole in its field: 1 for a picture
// that fits, else the largest scale that fits it.
double PreviewScale(int32_t width, int32_t height);

}  // namespace fenmora::ui
