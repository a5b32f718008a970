#pragma once
// Text between the portable layer (UTF-8, std::u16string) and Win32 wide-character calls.
#include <string>
#include <string_view>

namespace qm::platform::windows {

// wchar_t is 16 bits here, so the UTF-16 rules of to_utf16 apply unchanged.
std::wstring to_wide(std::string_view utf8);
std::wstring to_wide(std::u16string_view utf16);
// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide);

}  // namespace qm::platform::windows
