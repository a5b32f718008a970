#pragma once
// The command line of a restarted shell on Windows, which its runtime splits back into
// arguments by the CommandLineToArgvW rules.
#include <span>
#include <string>

namespace qm::platform::windows {

// The program path in double quotes, then each argument, quoted where it must be, so that the
// new process reads back exactly these arguments.
std::string restart_command_line(const std::string& program,
                                 std::span<const std::string> arguments);

}  // namespace qm::platform::windows
