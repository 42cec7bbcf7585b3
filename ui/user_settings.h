#pragma once

#include <QSettings>

namespace fenmora::ui {

// What the window remembers for the user from one run to the next ($XDG_CONFIG_HOME/fenmora/fenmora.conf),
// nowhere else.
QSettings UserSettings();

}  // namespace fenmora::ui
