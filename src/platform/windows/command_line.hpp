#pragma once
// Command-line quoting for Windows programs, whose runtime splits the command line itself
// (the CommandLineToArgvW rules).
#include <string>
#include <string_view>

namespace qm::platform::windows {

// The argument written so that the program reads it back as exactly one argument. Text without
// blanks or quotes is returned unchanged.
std::string quote_argument(std::string_view argument);

}  // namespace qm::platform::windows
