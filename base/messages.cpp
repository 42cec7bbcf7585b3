#include "base/messages.h"

#include <string_view>

namespace fenmora::messages {
namespace {

std::string ReplaceFirst(std::string_view message, std::string_view placeholder, std::string_view value) {
  std::string text(message);
  const auto at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

}  // namespace

std::string WithFileName(const char* message, const std::string& fileName) {
  return ReplaceFirst(message, "%s", fileName);
}

std::string WithCode(const char* message, int code) {
  return ReplaceFirst(message, "%d", std::to_string(code));
}

std::string WithFileNameAndReason(const char* message, const std::string& fileName,
                                  const std::string& reason) {
  // The name goes in first, so a "%s" inside it is never taken for the reason's place.
  const std::string withName = WithFileName(message, fileName);
  const auto at = withName.rfind("%s");
  if (at == std::string::npos) return withName;
  return withName.substr(0, at) + reason + withName.substr(at + 2);
}

}  // namespace fenmora::messages
