#pragma once
// Path texts worked on lexically, the way this platform writes them ('/' separated). Nothing
// here touches the file system.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::shell::core {

bool is_absolute_path(std::string_view path);
// Resolves "." and ".." without following links; keeps a trailing separator; "" is ".".
std::string normalize_path(std::string_view path);
// The parts joined with separators, then normalised; nothing at all is ".".
std::string join_paths(std::span<const std::string> parts);
// An absolute path: the parts applied in turn to `cwd`, an absolute part starting afresh.
std::string resolve_paths(std::string_view cwd, std::span<const std::string> parts);

std::expected<std::string, std::string> path_dirname(std::string_view path);
// The last component, without `ext` if it ends with it (and is more than it).
std::expected<std::string, std::string> path_basename(std::string_view path,
                                                      std::optional<std::string_view> ext = {});
// The extension of the last component, without its dot ("html" for "index.html").
std::expected<std::string, std::string> path_extname(std::string_view path);

}  // namespace qm::shell::core
