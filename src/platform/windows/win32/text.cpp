/*
 * Converts text between UTF-8, UTF-16 and wchar_t strings for Win32 calls. UTF-16 to wide is a
 * unit-by-unit copy, and UTF-8 goes through to_utf16 first.
 */
#include "platform/windows/win32/text.hpp"

#include <windows.h>

#include "platform/windows/utf16.hpp"

namespace qm::platform::windows {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring to_wide(std::u16string_view utf16) {
  return std::wstring(utf16.begin(), utf16.end());
}

std::wstring to_wide(std::string_view utf8) {
  return to_wide(to_utf16(utf8));
}

std::string to_utf8(std::wstring_view wide) {
  // Empty input returns early, since WideCharToMultiByte treats a zero length as a failure.
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  // The first call only measures the UTF-8 size; the second fills a buffer of exactly that size.
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace qm::platform::windows
