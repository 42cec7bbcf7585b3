#include "ui/picture_view.h"

#include <QPainter>
#include <algorithm>

#include "ui/raster_image.h"

namespace fenmora::ui {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {}

void PictureView::ShowPhoto(const Workspace& workspace) {
  const Raster& viewBitmap = workspace.ViewBitmap();
  // The view's raster stands for the photo's visible part: never larger than the box, never larger than
  // the photo, so it shows exactly as much as a whole copy clipped to the box would.
  Raster pixels(std::min(viewBitmap.Width(), kViewWidth), std::min(viewBitmap.Height(), kViewHeight));
  pixels_ = std::move(pixels);
  ShowWindowAt(workspace, 0, 0);
}

void PictureView::ShowWindowAt(const Workspace& workspace, int32_t left, int32_t top) {
  const Raster& viewBitmap = workspace.ViewBitmap();
  workspace.DrawViewWindow(pixels_, {left, top, left + kViewWidth, top + kViewHeight});
  // Only what lies inside the bitmap was drawn, starting at the view's corner; the rest is cleared.
  const auto covered = [](int64_t extent, int32_t from, int32_t limit) {
    return static_cast<int>(std::clamp<int64_t>(extent - from, 0, limit));
  };
  shown_ = QSize(covered(viewBitmap.Width(), left, pixels_.Width()),
                 covered(viewBitmap.Height(), top, pixels_.Height()));
  update();
}

void PictureView::paintEvent(QPaintEvent*) {
  if (shown_.isEmpty()) return;
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), RasterImage(pixels_), QRect(QPoint(0, 0), shown_));
}

}  // namespace fenmora::ui
