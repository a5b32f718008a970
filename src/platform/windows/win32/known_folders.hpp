#pragma once
// Per-user folders the shell writes to.
#include <expected>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"
#include "platform/windows/windows_folder.hpp"

namespace qm::platform::windows {

// The known folder for local application data (FOLDERID_LocalAppData).
std::expected<std::string, IoError> local_app_data_folder();

// The folder's path, with backslashes and no trailing separator (a drive root keeps its own).
std::expected<std::string, IoError> windows_folder_path(WindowsFolder folder);

// The webview profile folder: the local application-data folder joined with the bundle
// identifier.
std::expected<std::string, IoError> profile_folder(std::string_view bundle_identifier);

}  // namespace qm::platform::windows
