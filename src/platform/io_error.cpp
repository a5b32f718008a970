#include "platform/io_error.hpp"

#include <cstring>

namespace qm::platform {

std::string IoError::display() const {
  if (!os_code) return message;
  return message + " (os error " + std::to_string(*os_code) + ")";
}

IoError io_error_from_errno(int code) {
  return IoError{std::strerror(code), code};
}

}  // namespace qm::platform
