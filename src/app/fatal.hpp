#pragma once
#include <string_view>

namespace qm::app {

inline constexpr int kFatalExitStatus = 101;

// Writes the fatal report to standard error and ends the process with status 101.
[[noreturn]] void fatal(std::string_view message);

// Ends the process at once with the given code, without running static destructors
// (webview threads may still be alive).
[[noreturn]] void exit_now(int code);

}  // namespace qm::app
