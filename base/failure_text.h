#pragma once

#include <exception>
#include <string>

#include "base/error.h"

namespace fenmora {

// What a caught failure tells the user: its message, exactly as the error box has always shown it, and its
// cause ("" when none is known). The window's error box and the batch's terminal lines both take their words
// from here, so that the two always say the same thing about the same failure.
struct FailureText {
  std::string message;
  std::string cause;
  int systemError = 0;  // the errno behind it, or 0
};

// Our own Error as it stands; running out of memory as "Mémoire insuffisante"; any other exception by its
// what(), since it is still a failure of one command or one photo only.
FailureText TextOf(const std::exception& failure);

// A message as the error box words it: a full stop is added when its last byte sorts after ".". Bytes, not
// characters: a file name that is no UTF-8 keeps its bytes, and any character past ASCII ends in a byte that
// sorts after "." anyway.
std::string WithFullStop(const std::string& message);

// The system's text for an errno value, in the language of the user's locale ("No such file or directory").
std::string SystemErrorText(int errorNumber);

// An Error for a failed system call: `message` with the file's name, and the system's text for the errno as
// its cause.
Error FileError(const char* message, const std::string& fileName, int errorNumber);

}  // namespace fenmora
