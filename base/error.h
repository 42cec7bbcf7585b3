#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace fenmora {

// The one failure type of the program. A failure ends the running command where it happens; the user
// interface catches it and shows its text in an error box.
//
// The message (what()) is the text the user has always been shown and never changes with the cause. The
// cause is what the library or the system that failed said about it, in its own words ("Not a JPEG file:
// starts with 0x89 0x50", "No such file or directory"), or "" when nothing more is known; it is shown beside
// the message. A failed system call also keeps its errno, so that a caller can act on the kind of failure
// (a full disk stops a batch).
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, std::string cause = {}, int systemError = 0)
      : std::runtime_error(message), cause_(std::move(cause)), systemError_(systemError) {}

  const std::string& Cause() const { return cause_; }
  // The errno of the system call that failed, or 0.
  int SystemError() const { return systemError_; }

 private:
  std::string cause_;
  int systemError_;
};

}  // namespace fenmora
