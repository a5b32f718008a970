/*
 * Formats OS call errors for display, and words the notice shown when a scheme's handler is
 * missing or cannot be started.
 */
#include "platform/io_error.hpp"

#include <cstring>

namespace qm::platform {

std::string IoError::display() const {
  if (!os_code) return message;
  return message + " (os error " + std::to_string(*os_code) + ")";
}

std::string refused_open_notice(std::string_view scheme, const IoError& error) {
  const std::string kind = std::string(scheme) + ":";
  if (error.no_handler) return "No app is set up to open " + kind + " links";
  return "The app for " + kind + " links could not be started: " + error.display();
}

IoError io_error_from_errno(int code) {
  // The errno value is kept as os_code, so display appends it after the system's text.
  return IoError{std::strerror(code), code};
}

}  // namespace qm::platform
