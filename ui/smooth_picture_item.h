#pragma once

class QAction;
class QMenu;

namespace fenmora::ui {

// Adds the checkable "&Smooth picture" item at the end of `tools`. It starts as the user left it in the last
// run (unchecked the first time) and every change is remembered in the user's settings
// ($XDG_CONFIG_HOME/fenmora/fenmora.conf), nowhere else.
QAction* AddSmoothPictureItem(QMenu& tools);

// Adds the checkable "Use stored thumbnails" item at the end of `tools` (under "&Smooth picture"),
// remembered the same way and unchecked the first time: smooth pictures of HEIF photos are then made from
// the thumbnail the camera stored where one serves.
QAction* AddStoredThumbnailsItem(QMenu& tools);

// Adds the checkable "&Fill screen" item at the end of `tools`, remembered the same way and unchecked the
// first time: Transform then makes the picture that fills the screen, as the terminal's --fill does.
QAction* AddFillScreenItem(QMenu& tools);

// "Use stored thumbnails" does nothing without "Smooth picture" (point-sampled pictures never come from a
// thumbnail): it is greyed out while that is unchecked, keeping its own check and its remembered state.
void GreyOutWithoutSmoothPicture(QAction& thumbnails, const QAction& smooth);

}  // namespace fenmora::ui
