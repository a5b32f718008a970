/*
 * Describes an HRESULT as UTF-8 text from the system's message table, with its hex code appended
 * or, without a message, alone.
 */
#include "shell/win32/com.hpp"

#include <cstdio>

#include "platform/windows/win32/text.hpp"

namespace qm::shell::win32 {

std::string hresult_text(HRESULT hr) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (n && text) {
    message = platform::windows::to_utf8(text);
    LocalFree(text);
    // Trailing CR and LF characters are trimmed.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
      message.pop_back();
    }
  }
  char code[16];
  // "0x" plus eight hex digits and the terminator take 11 of the 16 bytes.
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return message.empty() ? std::string("error ") + code : message + " (" + code + ")";
}

}  // namespace qm::shell::win32
