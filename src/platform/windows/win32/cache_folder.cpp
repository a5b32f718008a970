#include "platform/cache_folder.hpp"

#include <windows.h>

#include "platform/new_files.hpp"
#include "platform/windows/win32/known_folders.hpp"
#include "platform/windows/win32/system_error.hpp"
#include "platform/windows/win32/text.hpp"

namespace qm::platform {

// The local application-data folder, where the webview keeps its profile too; the temporary
// folder (itself in the user's profile) should the known folder be unavailable.
std::filesystem::path user_cache_folder() {
  auto folder = windows::local_app_data_folder();
  if (!folder) return temporary_folder();
  return std::filesystem::path(windows::to_wide(*folder));
}

// Folders made here take the security of the user's profile folder they are made in.
std::expected<void, IoError> create_private_folder(const std::filesystem::path& folder) {
  std::filesystem::path made;
  for (const auto& part : folder) {
    made /= part;
    if (!made.has_relative_path()) continue;  // a drive or share root is never made
    const DWORD attributes = GetFileAttributesW(made.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (!CreateDirectoryW(made.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return std::unexpected(windows::last_io_error());
  }
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(windows::last_io_error());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::unexpected(windows::io_error_from_code(ERROR_DIRECTORY));
  return {};
}

}  // namespace qm::platform
