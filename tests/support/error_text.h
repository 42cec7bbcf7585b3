#pragma once

#include <functional>
#include <string>

#include "base/error.h"
#include "base/messages.h"

namespace fenmora::test_support {

// The text of the Error that `action` throws, or "" when it throws none.
inline std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// "Erreur JPEG #<code>".
inline std::string JpegError(int code) {
  return messages::WithCode(messages::kJpegError, code);
}

}  // namespace fenmora::test_support
