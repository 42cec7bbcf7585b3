#pragma once

#include <functional>
#include <string>

#include "base/error.h"

namespace fenmora::testing {

// The text of the Error that `action` throws, or "" when it throws none.
inline std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

}  // namespace fenmora::testing
