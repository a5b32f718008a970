#pragma once
// The error of an operating-system call: the platform's own text and, where the failure has
// one, the numeric OS error code (errno here, the Win32 error code on Windows).
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

struct IoError {
  std::string message;
  std::optional<int> os_code;
  // The system has no application set up for the address's scheme or the file's type.
  bool no_handler = false;

  // The message, followed by " (os error N)" when there is a code.
  std::string display() const;

  friend bool operator==(const IoError&, const IoError&) = default;
};

// What the window tells the user when the system would not open an address of this scheme,
// for example "No app is set up to open mailto: links".
std::string refused_open_notice(std::string_view scheme, const IoError& error);

// The system's message for an errno value, with that value as the code.
IoError io_error_from_errno(int code);

}  // namespace qm::platform
