#pragma once

#include <stdexcept>
#include <string>

namespace fenmora {

// The one failure type of the program. A failure ends the running command where it happens; the user
// interface catches it and shows its text in an error box.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace fenmora
