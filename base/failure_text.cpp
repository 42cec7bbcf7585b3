#include "base/failure_text.h"

#include <cstring>
#include <new>

#include "base/messages.h"

namespace fenmora {
namespace {

// strerror_r comes in two kinds; each overload takes the result of one. Unlike strerror, both are safe
// while other threads (the batch's) report failures of their own.
[[maybe_unused]] const char* ErrorTextFrom(int result, const char* buffer) {
  return result == 0 ? buffer : "";
}
[[maybe_unused]] const char* ErrorTextFrom(const char* result, const char*) {
  return result;
}

}  // namespace

FailureText TextOf(const std::exception& failure) {
  if (const auto* error = dynamic_cast<const Error*>(&failure))
    return {error->what(), error->Cause(), error->SystemError()};
  if (dynamic_cast<const std::bad_alloc*>(&failure)) return {messages::kOutOfMemory, {}, 0};
  return {failure.what(), {}, 0};
}

std::string WithFullStop(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
  return message;
}

std::string SystemErrorText(int errorNumber) {
  char buffer[256] = {};
  return ErrorTextFrom(strerror_r(errorNumber, buffer, sizeof buffer), buffer);
}

Error FileError(const char* message, const std::string& fileName, int errorNumber) {
  return Error(messages::WithFileName(message, fileName), errorNumber ? SystemErrorText(errorNumber) : "",
               errorNumber);
}

}  // namespace fenmora
