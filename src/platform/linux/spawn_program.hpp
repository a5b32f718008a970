#pragma once
// Starts a program with an argument vector; no shell ever reads the arguments.
#include <sys/types.h>

#include <expected>
#include <string_view>

#include "platform/io_error.hpp"

namespace qm::platform::linux_os {

// Starts program (looked up in PATH when it has no slash) as [program, argument] and does not
// wait for it; the child is reaped when it ends.
// posix_spawn (posix_spawnp with search_path) with the signal mask cleared and every signal at
// its default: the calling thread may block or handle signals, the child starts clean.
// Returns posix_spawn's error number, 0 on success.
int spawn_with_default_signals(pid_t* pid, const char* path, char* const argv[], bool search_path);

std::expected<void, IoError> spawn_program(std::string_view program, std::string_view argument);

}  // namespace qm::platform::linux_os
