#pragma once
// The two options the shell answers itself, before any window exists.
#include <optional>
#include <ostream>
#include <span>

namespace qm::app {

// Answers --help or --version on `out` and returns the exit status; returns nothing for any
// other command line, whose arguments are the shell's to keep for a restart.
std::optional<int> answer_command_line(std::span<char* const> argv, std::ostream& out);

}  // namespace qm::app
