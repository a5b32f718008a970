/*
 * Finds the running executable's final path, and starts a new process from a path and arguments
 * without waiting for it. current_executable reads the module name, opens that file and asks for
 * its resolved path. start_detached builds the command line with restart_command_line and passes
 * on this process's standard handles.
 */
#include "platform/relaunch.hpp"

#include <windows.h>

#include "platform/windows/restart_command_line.hpp"
#include "platform/windows/win32/system_error.hpp"
#include "platform/windows/win32/text.hpp"

namespace qm::platform {

namespace {

std::expected<std::wstring, IoError> module_file_name() {
  std::wstring name(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return std::unexpected(windows::last_io_error());
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    // A full buffer means the name was cut short, so the buffer doubles, 260 to 520, and the call
    // repeats.
    name.resize(name.size() * 2);  // truncated
  }
}

}  // namespace

std::expected<std::string, IoError> current_executable() {
  const auto name = module_file_name();
  if (!name) return std::unexpected(name.error());
  const HANDLE file =
      CreateFileW(name->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_io_error());
  // The final path of the open file: links resolved, long names, the \\?\ form.
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = 0;
  while (true) {
    length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // When the buffer is too small the call returns the size needed including the NUL. That is not
    // below the buffer size, so the loop grows the buffer and retries.
    if (length == 0 || length < path.size()) break;
    path.resize(length);
  }
  // Read before CloseHandle, which could overwrite the last error.
  const IoError error = windows::last_io_error();
  CloseHandle(file);
  if (length == 0) return std::unexpected(error);
  path.resize(length);
  return windows::to_utf8(path);
}

std::expected<void, IoError> start_detached(const std::string& executable,
                                            std::span<const std::string> arguments) {
  const std::wstring application = windows::to_wide(executable);
  std::wstring command_line =
      windows::to_wide(windows::restart_command_line(executable, arguments));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command-line buffer, hence the mutable string. Inheriting
  // handles lets the child use the standard handles set above.
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &process)) {
    return std::unexpected(windows::last_io_error());
  }
  // Not waited for: nothing of the new process is kept.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace qm::platform
