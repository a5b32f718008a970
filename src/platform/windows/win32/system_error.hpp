#pragma once
// Win32 error codes as IoError values: the system's message for the code, and the code.
#include <cstdint>

#include "platform/io_error.hpp"

namespace qm::platform::windows {

IoError io_error_from_code(std::uint32_t code);
// From GetLastError; call it before anything else can change the thread's last error.
IoError last_io_error();

}  // namespace qm::platform::windows
