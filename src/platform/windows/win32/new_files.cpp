#include "platform/new_files.hpp"

#include <windows.h>

#include <string>

#include "platform/windows/win32/system_error.hpp"

namespace qm::platform {

namespace {

// Closes a handle once, however the write ends.
struct FileHandle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  ~FileHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

}  // namespace

std::filesystem::path temporary_folder() {
  // GetTempPathW answers the size it needs when the buffer is too small.
  std::wstring path(MAX_PATH + 1, L'\0');
  DWORD length = GetTempPathW(static_cast<DWORD>(path.size()), path.data());
  if (length > path.size()) {
    path.resize(length);
    length = GetTempPathW(static_cast<DWORD>(path.size()), path.data());
  }
  path.resize(length < path.size() ? length : 0);
  return std::filesystem::path(path);
}

std::expected<void, IoError> create_new_folder(const std::filesystem::path& folder) {
  // The default security of a folder in the user's temporary folder is the user's own.
  if (CreateDirectoryW(folder.c_str(), nullptr)) return {};
  return std::unexpected(windows::last_io_error());
}

bool is_name_taken(const IoError& error) {
  return error.os_code == ERROR_ALREADY_EXISTS || error.os_code == ERROR_FILE_EXISTS;
}

std::expected<void, IoError> write_new_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes) {
  FileHandle file{CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_io_error());
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file.handle, bytes.data(), chunk, &written, nullptr))
      return std::unexpected(windows::last_io_error());
    bytes = bytes.subspan(written);
  }
  if (!FlushFileBuffers(file.handle)) return std::unexpected(windows::last_io_error());
  const HANDLE handle = file.handle;
  file.handle = INVALID_HANDLE_VALUE;
  if (!CloseHandle(handle)) return std::unexpected(windows::last_io_error());
  return {};
}

IoError io_error_from(const std::error_code& code) {
  // The runtime reports Win32 codes in the system category and C library codes otherwise.
  if (code.category() == std::system_category())
    return windows::io_error_from_code(static_cast<std::uint32_t>(code.value()));
  return IoError{code.message(), code.value()};
}

}  // namespace qm::platform
