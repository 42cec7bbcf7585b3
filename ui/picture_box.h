#pragma once

#include <QWidget>

#include "workspace/pixels/raster.h"

namespace fenmora::ui {

// A picture box: shows its own raster at the raster's own size from its top-left corner, clipped to the box.
// Only the raster's area is painted, so whatever lies beneath shows around a smaller raster, and everything
// shows through while the box holds no raster.
class PictureBox : public QWidget {
 public:
  explicit PictureBox(QWidget* parent = nullptr);

  // Takes the box's own copy (pixels shared with `raster` until either side writes) and repaints.
  void SetRaster(const Raster& raster);
  const Raster& Picture() const { return raster_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Raster raster_;
};

}  // namespace fenmora::ui
