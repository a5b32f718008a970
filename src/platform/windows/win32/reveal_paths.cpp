#include "platform/windows/win32/reveal_paths.hpp"

#include <windows.h>

#include "platform/windows/safe_prefix.hpp"
#include "platform/windows/utf16.hpp"
#include "platform/windows/win32/full_path.hpp"
#include "platform/windows/win32/system_error.hpp"
#include "platform/windows/win32/text.hpp"

namespace qm::platform::windows {

namespace {

class Win32RevealPathCalls : public RevealPathCalls {
 public:
  std::expected<std::u16string, IoError> full_path_name(const std::u16string& path) override {
    return get_full_path_name(path);
  }

  bool exists(const std::u16string& path) override {
    // Zero access with FILE_FLAG_BACKUP_SEMANTICS lets the open succeed on folders as well as
    // files without asking for read rights.
    const std::wstring wide = to_wide(path);
    // Opening it follows links, which the attributes of the path itself would not.
    const HANDLE file =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return true;
    }
    // A file the system keeps open to everyone (a paging file) still exists.
    return GetLastError() == ERROR_SHARING_VIOLATION &&
           GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
};

constexpr std::u16string_view kVerbatim = u"\\\\?\\";

std::expected<std::u16string, RevealFailure> prepare(RevealPathCalls& calls,
                                                     std::string_view text) {
  using Kind = RevealFailure::Kind;
  const std::u16string written = to_utf16(text);
  const std::u16string path(drop_safe_verbatim_prefix(written));
  if (path.empty()) return std::unexpected(RevealFailure{Kind::empty_path, {}, {}});
  // No Win32 call can take a NUL inside its text.
  if (path.find(u'\0') != std::u16string::npos)
    return std::unexpected(RevealFailure{Kind::nul_in_path, {}, {}});
  std::u16string absolute = path;
  // A path that kept its prefix is taken as already absolute and passed to exists unchanged.
  if (!path.starts_with(kVerbatim)) {
    auto full = calls.full_path_name(path);
    if (!full) return std::unexpected(RevealFailure{Kind::io, std::move(full.error()), {}});
    absolute = std::move(*full);
  }
  // The existence check runs on the absolute form, so a relative path is first resolved against
  // the current folder.
  if (!calls.exists(absolute)) return std::unexpected(RevealFailure{Kind::not_found, {}, {}});
  return absolute;
}

}  // namespace

RevealPathCalls& native_reveal_path_calls() {
  static Win32RevealPathCalls calls;
  return calls;
}

std::expected<std::vector<RevealGroup>, RevealFailure> prepare_reveal_paths(
    RevealPathCalls& calls, std::span<const std::string> paths) {
  std::vector<std::u16string> prepared;
  for (const std::string& text : paths) {
    auto path = prepare(calls, text);
    if (!path) return std::unexpected(std::move(path.error()));
    prepared.push_back(std::move(*path));
  }
  // Grouping runs only after every path is prepared, so any failure above leaves no groups.
  auto groups = group_by_parent(prepared);
  if (!groups)
    return std::unexpected(
        RevealFailure{RevealFailure::Kind::no_parent, {}, to_utf8(to_wide(groups.error()))});
  return std::move(*groups);
}

}  // namespace qm::platform::windows
