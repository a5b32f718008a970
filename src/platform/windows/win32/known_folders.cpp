#include "platform/windows/win32/known_folders.hpp"

#include <windows.h>
// windows.h first: the shell headers rely on its types.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "platform/windows/win32/system_error.hpp"
#include "platform/windows/win32/text.hpp"

namespace qm::platform::windows {

std::expected<std::string, IoError> local_app_data_folder() {
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
  std::string folder = SUCCEEDED(result) ? to_utf8(path) : std::string();
  CoTaskMemFree(path);
  if (FAILED(result)) return std::unexpected(io_error_from_code(HRESULT_CODE(result)));
  return folder;
}

std::expected<std::string, IoError> profile_folder(std::string_view bundle_identifier) {
  auto folder = local_app_data_folder();
  if (!folder) return folder;
  return *folder + "\\" + std::string(bundle_identifier);
}

}  // namespace qm::platform::windows
