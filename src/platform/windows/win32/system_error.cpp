/*
 * Turns Win32 error codes into IoError values, with the system's text from FormatMessageW, trimmed
 * of its trailing line break, and the code itself.
 */
#include "platform/windows/win32/system_error.hpp"

#include <windows.h>

#include "platform/windows/win32/text.hpp"

namespace qm::platform::windows {

IoError io_error_from_code(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message;
  // A length of 0 means no text was found, so the message stays empty and becomes "Unknown error".
  if (length != 0 && buffer) message.assign(buffer, length);
  LocalFree(buffer);
  // System messages end with a line break, which would sit before " (os error N)".
  while (!message.empty() &&
         (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  if (message.empty()) message = L"Unknown error";
  return IoError{to_utf8(message), static_cast<int>(code)};
}

IoError last_io_error() {
  return io_error_from_code(GetLastError());
}

}  // namespace qm::platform::windows
