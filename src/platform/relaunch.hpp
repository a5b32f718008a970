#pragma once
// Starting the running program again: the path it was started from, taken once at start, and a
// new process of it with given arguments.
#include <expected>
#include <span>
#include <string>

#include "platform/io_error.hpp"

namespace qm::platform {

// The running executable's canonical path; call it early, before anything can move the file.
std::expected<std::string, IoError> current_executable();

// Starts executable with arguments (the program name not included), inheriting the
// environment, the working folder and the standard streams; does not wait for it.
std::expected<void, IoError> start_detached(const std::string& executable,
                                            std::span<const std::string> arguments);

}  // namespace qm::platform
