#pragma once

class QAction;
class QMenu;

namespace fenmora::ui {

// Adds the checkable "&Smooth picture" item at the end of `tools`. It starts as the user left it in the last
// run (unchecked the first time) and every change is remembered in the user's settings
// ($XDG_CONFIG_HOME/fenmora/fenmora.conf), nowhere else.
QAction* AddSmoothPictureItem(QMenu& tools);

}  // namespace fenmora::ui
