#include "ui/preview_box.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSize>
#include <algorithm>

#include "ui/raster_image.h"

namespace fenmora::ui {
namespace {

bool Fits(const Raster& picture, const QSize& box) {
  return picture.Width() <= box.width() && picture.Height() <= box.height();
}

// The preview box starts 4 pixels right of and below the screen field's corner, and the field's black frame
// is 3 pixels wide: a picture scaled down to fit lies whole inside the frame when it fits the box less those
// 7 pixels on its right and bottom, as a phone's display shows it.
QSize InsideTheFrame(const QSize& box) {
  constexpr int kOffsetAndFrame = 4 + 3;
  return (box - QSize(kOffsetAndFrame, kOffsetAndFrame)).expandedTo(QSize(1, 1));
}

}  // namespace

PreviewBox::PreviewBox(QWidget* parent) : PictureBox(parent) {}

QRect PreviewBox::ShownRect() const {
  const Raster& picture = Picture();
  if (picture.IsEmpty()) return {};
  const QSize own(picture.Width(), picture.Height());
  if (Fits(picture, size())) return {QPoint(0, 0), own};
  // At least one pixel on each side, so that a 8192 x 1 picture still shows.
  const QSize shown = own.scaled(InsideTheFrame(size()), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  return {QPoint(0, 0), shown};
}

QString PreviewBox::SizeCaption() const {
  const Raster& picture = Picture();
  if (picture.IsEmpty() || Fits(picture, size())) return {};
  return QStringLiteral("%1 \u00d7 %2").arg(picture.Width()).arg(picture.Height());
}

void PreviewBox::paintEvent(QPaintEvent* event) {
  const Raster& picture = Picture();
  if (picture.IsEmpty() || Fits(picture, size())) {
    PictureBox::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const QRect shown = ShownRect();
  // Scaled for each paint: a picture is painted once per change, and a copy kept beside it would only cost
  // memory.
  painter.drawImage(shown.topLeft(), RasterImage(picture).scaled(shown.size(), Qt::IgnoreAspectRatio,
                                                                 Qt::SmoothTransformation));
  // The real size, white on a dark band at the bottom-left corner of what shows.
  const QString caption = SizeCaption();
  const QFontMetrics metrics(font());
  constexpr int kPadding = 3;
  QRect band(0, 0, metrics.horizontalAdvance(caption) + 2 * kPadding, metrics.height() + 2 * kPadding);
  band.moveBottomLeft(QPoint(shown.left(), shown.bottom()));
  band.moveTop(std::max(0, band.top()));  // below a picture too thin to hold it
  painter.fillRect(band, QColor(0, 0, 0, 160));
  painter.setPen(Qt::white);
  painter.drawText(band, Qt::AlignCenter, caption);
}

}  // namespace fenmora::ui
