#pragma once
#include <string_view>

namespace qm::app {

inline constexpr int kFatalExitStatus = 101;

// Writes the fatal report to standard error and ends the process with status 101.
[[noreturn]] void fatal(std::string_view message);

// Ends the process at once with the given code, without running static destructors
// (webview threads may still be alive).
[[noreturn]] void exit_now(int code);

// Ends the process as the signal's default action would (its status 128 + signal to a shell),
// after the caller has cleaned up.
[[noreturn]] void end_by_signal(int signal);

}  // namespace qm::app
