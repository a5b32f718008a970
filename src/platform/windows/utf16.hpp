#pragma once
// Text for Win32 wide-character calls. std::u16string, not std::wstring, so the rules are the
// same where wchar_t is 32 bits; c_str() gives the terminating NUL every call needs.
#include <string>
#include <string_view>

namespace qm::platform::windows {

// UTF-8 to UTF-16; each ill-formed sequence becomes U+FFFD.
std::u16string to_utf16(std::string_view utf8);

}  // namespace qm::platform::windows
