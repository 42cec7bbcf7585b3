#pragma once

#include <optional>
#include <string>

namespace fenmora::ui {

// The X display the window would open on, when it is named but cannot be reached (no server there, or it
// refuses us); nothing when it answers or when the window would not open on X at all (WAYLAND_DISPLAY or
// QT_QPA_PLATFORM choose another way). Qt itself would end the program with an abort there.
std::optional<std::string> UnreachableDisplay();

// What the program says then, as one line.
std::string UnreachableDisplayText(const std::string& display);

}  // namespace fenmora::ui
