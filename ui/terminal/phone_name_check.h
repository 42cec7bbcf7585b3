#pragma once

#include <string>
#include <string_view>

namespace fenmora::ui {

// The usage error for a --phone name that is no model's, "" for a model's name. In the terminal a mistyped
// name must not quietly give the default screen (the window's model box keeps that rule): the error names
// the models meant (those whose names hold what was typed, then the nearest by spelling; at most four, with
// how many more hold it), --list-phones, and --size for the default screen itself.
std::string UnknownPhoneError(std::string_view name);

}  // namespace fenmora::ui
