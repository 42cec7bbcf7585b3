#pragma once

#include <QWidget>

#include "workspace/pixels/raster.h"
#include "workspace/workspace.h"

namespace fenmora::ui {

// The scrolling view of the loaded photo. It shows one window of the photo at a time and keeps only the
// pixels of that window (never a second full copy of the photo), which the workspace draws from its
// full-size bitmap, in the photo's true colours, whenever the window moves.
//
// What it shows matches a view holding a whole copy of the photo drawn from its top-left corner: the part of
// the box beyond the photo's size shows the window background. Where the copied rectangle runs past the
// bitmap (scroll bars still carrying an earlier, larger photo's range), the uncovered part of the view is
// cleared: the window background shows there too, never stale pixels.
class PictureView : public QWidget {
 public:
  static constexpr int kViewWidth = 321;
  static constexpr int kViewHeight = 393;

  explicit PictureView(QWidget* parent = nullptr);

  // After a load: takes the size of the workspace's photo and shows its top-left corner.
  void ShowPhoto(const Workspace& workspace);

  // Shows the window of the workspace's ViewBitmap whose top-left corner is (left, top). Reads only inside
  // the bitmap.
  void ShowWindowAt(const Workspace& workspace, int32_t left, int32_t top);

  // The pixels the view holds and how much of them is showing (from the top-left corner).
  const Raster& Pixels() const { return pixels_; }
  QSize ShownSize() const { return shown_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Raster pixels_;
  QSize shown_;
};

}  // namespace fenmora::ui
