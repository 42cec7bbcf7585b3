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

}  // namespace fenmora::messages
