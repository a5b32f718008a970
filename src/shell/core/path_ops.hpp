#pragma once
// Path texts worked on lexically, by the rules of one platform: '/' separated on Linux; '\' (or
// '/') separated on Windows, with drive letters, shares and `\\?\` prefixes as roots. Nothing
// here touches the file system.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::shell::core {

enum class PathStyle : std::uint8_t {
  posix,
  windows,
#ifdef _WIN32
  native = windows,
#else
  native = posix,
#endif
};

// The separator answers are written with ('/' or '\').
char path_separator(PathStyle style);

// Absolute: tied to a root that depends on no current folder or drive ("/a", "C:\a",
// "\\server\share\a", "\\?\C:\a"); "\a" and "C:a" are not.
bool is_absolute_path(std::string_view path, PathStyle style = PathStyle::native);
// Resolves "." and ".." without following links (never above a root); keeps a trailing
// separator; "" is ".". Windows answers use '\' throughout.
std::string normalize_path(std::string_view path, PathStyle style = PathStyle::native);
// The parts joined with separators, then normalised; nothing at all is ".".
std::string join_paths(std::span<const std::string> parts, PathStyle style = PathStyle::native);
// The parts applied in turn to `cwd`, an absolute part starting afresh; on Windows "\a" keeps
// the current drive and "D:a" goes to D:'s root unless the current path is on D:.
std::string resolve_paths(std::string_view cwd, std::span<const std::string> parts,
                          PathStyle style = PathStyle::native);

// A folder as it is handed out: normalised, without trailing separators.
std::string folder_form(std::string_view path, PathStyle style = PathStyle::native);

std::expected<std::string, std::string> path_dirname(std::string_view path,
                                                     PathStyle style = PathStyle::native);
// The last component, without `ext` if it ends with it (and is more than it).
std::expected<std::string, std::string> path_basename(std::string_view path,
                                                      std::optional<std::string_view> ext = {},
                                                      PathStyle style = PathStyle::native);
// The extension of the last component, without its dot ("html" for "index.html").
std::expected<std::string, std::string> path_extname(std::string_view path,
                                                     PathStyle style = PathStyle::native);

}  // namespace qm::shell::core
