#pragma once
// GetFullPathNameW for a path of any length.
#include <expected>
#include <string>

#include "platform/io_error.hpp"

namespace qm::platform::windows {

// The absolute form of path; the error is GetLastError's.
std::expected<std::u16string, IoError> get_full_path_name(const std::u16string& path);

}  // namespace qm::platform::windows
