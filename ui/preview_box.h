#pragma once

#include <QRect>
#include <QString>

#include "ui/picture_box.h"

namespace fenmora::ui {

// The produced picture's preview. A picture that fits the box shows as in any picture box: at its own size
// from the top-left corner, whatever lies beneath showing around it. A larger one (a screen of today's
// phones) is shown whole, scaled down smoothly to fit the box from its top-left corner, with its real size
// written on it; only the display is scaled, the picture itself stays as it is.
class PreviewBox : public PictureBox {
 public:
  explicit PreviewBox(QWidget* parent = nullptr);

  // Where the picture shows in the box, in the box's pixels; empty while it holds none.
  QRect ShownRect() const;
  // The picture's real size as written on a scaled-down picture ("1179 × 2556"); empty for one that fits.
  QString SizeCaption() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace fenmora::ui
