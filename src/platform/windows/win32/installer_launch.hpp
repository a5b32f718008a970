#pragma once
// Hands an update installer (or msiexec for an MSI package) to the Windows shell.
#include <expected>
#include <string_view>

#include "platform/io_error.hpp"

namespace qm::platform::windows {

// ShellExecuteW with verb "open", no owner window and no working folder, SW_SHOW. parameters is
// the already joined and escaped parameter text, passed on unchanged.
std::expected<void, IoError> launch_installer(std::string_view file, std::string_view parameters);

}  // namespace qm::platform::windows
