/*
 * Reads an environment variable with GetEnvironmentVariableW, growing the buffer until the value
 * fits, then converts it to UTF-8.
 */
#include "platform/windows/win32/environment.hpp"

#include <windows.h>

namespace qm::platform::windows {

std::optional<std::string> environment_variable(const std::wstring& name) {
  std::wstring value(64, L'\0');
  for (;;) {
    // A set but empty variable also returns 0, so the error is cleared first to tell the two
    // apart.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() != ERROR_SUCCESS) return std::nullopt;  // unset
      return std::string();
    }
    // A count below the buffer size is the value's length without its NUL. A 100-unit value first
    // answers 101 from the 64-unit buffer, and the retry answers 100.
    if (length < value.size()) {
      value.resize(length);
      break;
    }
    value.resize(length);  // the size it needs, with its NUL
  }
  // Unpaired surrogates make the conversion fail instead of becoming U+FFFD.
  const int length = static_cast<int>(value.size());
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), length, nullptr,
                                       0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), length, text.data(), size,
                      nullptr, nullptr);
  return text;
}

}  // namespace qm::platform::windows
