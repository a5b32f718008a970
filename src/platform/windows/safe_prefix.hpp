#pragma once
// The \\?\ prefix of a disk path turns off Win32 path normalisation. Some shell calls refuse
// such paths, so the prefix is dropped where the plain path names the same file.
#include <string_view>

namespace qm::platform::windows {

// Whether a \\?\ disk path (prefix, drive letter, colon) may be written without the prefix:
// every component after the drive is an ordinary name and the path written without the
// prefix is at most 260 UTF-16 units.
bool can_drop_verbatim_prefix(std::u16string_view path);

// The path without its prefix when that is safe; otherwise the path unchanged.
std::u16string_view drop_safe_verbatim_prefix(std::u16string_view path);

}  // namespace qm::platform::windows
