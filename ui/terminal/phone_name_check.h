#pragma once

#include <string>
#include <string_view>

namespace fenmora::ui {

// The usage error for a --phone name that is no model's, "" for a model's name. In the terminal a mistyped
// name must not quietly give the default screen (the window's model box keeps that rule): the error names
// the nearest models, --list-phones, and --size for the default screen itself.
std::string UnknownPhoneError(std::string_view name);

}  // namespace fenmora::ui
