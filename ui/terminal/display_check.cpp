/*
 * Tries the X display before the window needs it, by opening and closing a connection, so that an
 * unreachable one can be reported in a line of text.
 */
#include "ui/terminal/display_check.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace fenmora::ui {
namespace {

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

std::optional<std::string> UnreachableDisplay() {
  if (!IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) return std::nullopt;
  // The same connection Qt's X platform makes (display name, socket, authorisation), opened and closed.
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even when it fails, so the error is asked for here, before
  // xcb_disconnect frees that object.
  const bool failed = xcb_connection_has_error(connection) != 0;
  xcb_disconnect(connection);
  if (!failed) return std::nullopt;
  return std::string(std::getenv("DISPLAY"));
}

std::string UnreachableDisplayText(const std::string& display) {
  return "fenmora: the display " + display +
         " (DISPLAY) cannot be reached to open the window on; to adapt photos without a window: fenmora "
         "--phone NAME --output DIR PHOTO...\n";
}

}  // namespace fenmora::ui
