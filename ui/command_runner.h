#pragma once

#include <functional>

namespace fenmora::ui {

class ErrorBox;

// Runs one command so that no exception ever reaches Qt's event loop: a failure ends the command where it
// happens and is shown in the error box. Commands raised from inside another (a load that clamps a scroll bar
// raises its change event) are caught on their own too: Qt's signal delivery must never be unwound.
void RunCommand(ErrorBox& errorBox, const std::function<void()>& command);

}  // namespace fenmora::ui
