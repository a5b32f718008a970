#pragma once
// The process's arguments as Windows hands them over: the UTF-16 command line.
#include <string>
#include <vector>

namespace qm::platform::windows {

// GetCommandLineW split by CommandLineToArgvW, the program name first, each argument as UTF-8.
// The C runtime's narrow argv goes through the ANSI code page and garbles what it cannot show;
// here only an unpaired surrogate changes (to U+FFFD).
std::vector<std::string> starting_arguments();

}  // namespace qm::platform::windows
