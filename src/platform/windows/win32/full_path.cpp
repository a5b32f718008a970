/*
 * Asks GetFullPathNameW for the size it needs, then retries with that size until the answer fits.
 */
#include "platform/windows/win32/full_path.hpp"

#include <windows.h>

#include "platform/windows/win32/system_error.hpp"
#include "platform/windows/win32/text.hpp"

namespace qm::platform::windows {

std::expected<std::u16string, IoError> get_full_path_name(const std::u16string& path) {
  const std::wstring in = to_wide(path);
  DWORD size = GetFullPathNameW(in.c_str(), 0, nullptr, nullptr);
  while (size != 0) {
    std::wstring out(size, L'\0');
    const DWORD written = GetFullPathNameW(in.c_str(), size, out.data(), nullptr);
    if (written == 0) break;
    // A fitting answer counts units without the NUL, so it is below size; an answer of size or
    // more is the new size needed.
    if (written < size) return std::u16string(out.begin(), out.begin() + written);
    size = written;  // the path grew between the calls
  }
  return std::unexpected(last_io_error());
}

}  // namespace qm::platform::windows
