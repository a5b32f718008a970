#include "platform/windows/win32/installer_launch.hpp"

#include <windows.h>
// windows.h first: shellapi.h relies on its types.
#include <shellapi.h>

#include "platform/windows/win32/system_error.hpp"
#include "platform/windows/win32/text.hpp"

namespace qm::platform::windows {

std::expected<void, IoError> launch_installer(std::string_view file, std::string_view parameters) {
  const std::wstring wide_file = to_wide(file);
  const std::wstring wide_parameters = to_wide(parameters);
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", wide_file.c_str(), wide_parameters.c_str(), nullptr, SW_SHOW);
  // Values above 32 mean success; the others are old-style codes, GetLastError has the real one.
  if (reinterpret_cast<INT_PTR>(result) > 32) return {};
  return std::unexpected(last_io_error());
}

}  // namespace qm::platform::windows
