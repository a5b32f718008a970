/*
 * Looks up per-user shell folders as UTF-8. Most come from SHGetKnownFolderPath; the temporary
 * folder comes from temporary_folder with its trailing separator taken off; the profile folder is
 * the local application-data folder with a name appended. Failures carry the system's error code.
 */
#include "platform/windows/win32/known_folders.hpp"

#include <windows.h>
// windows.h first: the shell headers rely on its types.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "platform/new_files.hpp"
#include "platform/windows/win32/system_error.hpp"
#include "platform/windows/win32/text.hpp"

namespace qm::platform::windows {

namespace {

std::expected<std::string, IoError> known_folder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
  // The text is converted before CoTaskMemFree releases the shell's buffer, and the free runs on
  // failure too.
  std::string folder = SUCCEEDED(result) ? to_utf8(path) : std::string();
  CoTaskMemFree(path);
  // HRESULT_CODE keeps the low 16 bits, the Win32 code inside a FACILITY_WIN32 result.
  if (FAILED(result)) return std::unexpected(io_error_from_code(HRESULT_CODE(result)));
  return folder;
}

std::expected<std::string, IoError> temp_folder() {
  std::wstring path = temporary_folder().wstring();
  if (path.empty()) return std::unexpected(last_io_error());
  // GetTempPathW ends its answer in a separator; a folder is handed out without one.
  if (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return to_utf8(path);
}

}  // namespace

std::expected<std::string, IoError> local_app_data_folder() {
  return known_folder(FOLDERID_LocalAppData);
}

std::expected<std::string, IoError> windows_folder_path(WindowsFolder folder) {
  using F = WindowsFolder;
  switch (folder) {
    case F::Profile:
      return known_folder(FOLDERID_Profile);
    case F::RoamingAppData:
      return known_folder(FOLDERID_RoamingAppData);
    case F::LocalAppData:
      return known_folder(FOLDERID_LocalAppData);
    case F::Music:
      return known_folder(FOLDERID_Music);
    case F::Documents:
      return known_folder(FOLDERID_Documents);
    case F::Downloads:
      return known_folder(FOLDERID_Downloads);
    case F::Pictures:
      return known_folder(FOLDERID_Pictures);
    case F::Public:
      return known_folder(FOLDERID_Public);
    case F::Videos:
      return known_folder(FOLDERID_Videos);
    case F::Desktop:
      return known_folder(FOLDERID_Desktop);
    case F::Fonts:
      return known_folder(FOLDERID_Fonts);
    case F::Templates:
      return known_folder(FOLDERID_Templates);
    case F::Temp:
      return temp_folder();
  }
  // Only a value outside the named folders reaches here.
  return std::unexpected(io_error_from_code(ERROR_PATH_NOT_FOUND));
}

std::expected<std::string, IoError> profile_folder(std::string_view bundle_identifier) {
  auto folder = local_app_data_folder();
  if (!folder) return folder;
  return *folder + "\\" + std::string(bundle_identifier);
}

}  // namespace qm::platform::windows
