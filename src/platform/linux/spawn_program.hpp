#pragma once
// Starts a program with an argument vector; no shell ever reads the arguments.
#include <expected>
#include <string_view>

#include "platform/io_error.hpp"

namespace qm::platform::linux_os {

// Starts program (looked up in PATH when it has no slash) as [program, argument] and does not
// wait for it; the child is reaped when it ends.
std::expected<void, IoError> spawn_program(std::string_view program, std::string_view argument);

}  // namespace qm::platform::linux_os
