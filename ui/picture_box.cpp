/*
 * Draws a stored raster unscaled; SetRaster only schedules the repaint, so several calls before
 * the next paint event show just the last one.
 */
#include "ui/picture_box.h"

#include <QPainter>

#include "ui/raster_image.h"

namespace fenmora::ui {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::SetRaster(const Raster& raster) {
  raster_ = raster;
  update();
}

void PictureBox::paintEvent(QPaintEvent*) {
  if (raster_.IsEmpty()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, RasterImage(raster_));
}

}  // namespace fenmora::ui
