/*
 * Decides whether a path may be opened by matching its resolved form against the glob patterns of
 * a scope. path_for_matching follows a symlink one level, canonicalises paths that exist, and
 * normalises the result with matching_form. resolved_path_allowed then checks deny before allow.
 * Finally it requires an allow path entry whose app part covers the requested program.
 */
#include "opener/path_scope.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/windows/safe_prefix.hpp"
#include "platform/windows/utf16.hpp"

namespace qm::opener {

namespace fs = std::filesystem;
using shell::core::PathStyle;

namespace {

// Drops repeated separators, "." components and a trailing separator; ".." stays.
std::string rebuild_from_components(std::string_view path) {
  // The loop runs to start == size so the last component is seen. "/a//./b/" gives "/", then "/a",
  // then "/a/b", while "a/../b" keeps its "..".
  std::string out = path.starts_with('/') ? "/" : "";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!out.empty() && out.back() != '/') out.push_back('/');
      out += part;
    }
    start = end + 1;
  }
  return out;
}

// The \\?\ prefix dropped where the safe-prefix rule allows it.
std::string without_safe_verbatim_prefix(std::string_view path) {
  // Only verbatim-prefixed paths are converted. A shorter result means the prefix may go, and
  // because it is four ASCII characters, cutting four bytes of UTF-8 matches it.
  if (!path.starts_with("\\\\?\\")) return std::string(path);
  const std::u16string wide = platform::windows::to_utf16(path);
  const std::u16string_view plain = platform::windows::drop_safe_verbatim_prefix(wide);
  if (plain.size() == wide.size()) return std::string(path);
  return std::string(path.substr(4));  // the prefix is four ASCII characters in both forms
}

bool any_pattern_matches(const std::vector<ScopeEntry>& entries, std::string_view path,
                         const web::GlobMatchOptions& options) {
  return std::ranges::any_of(entries, [&](const ScopeEntry& e) {
    const auto* entry = std::get_if<PathEntry>(&e);
    // Entries that are not path entries, and path entries without a pattern, never match.
    return entry && entry->pattern && entry->pattern->matches(path, options);
  });
}

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

}  // namespace

std::string matching_form(std::string_view path, PathStyle style) {
  if (style == PathStyle::posix) return rebuild_from_components(path);
  const std::string plain = without_safe_verbatim_prefix(path);
  return shell::core::folder_form(plain, PathStyle::windows);
}

std::optional<std::string> path_for_matching(std::string_view text) {
  // A path with a NUL gives no form, so path_allowed refuses it.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;  // names no file
  // From UTF-8 explicitly: a plain string would be read in the Windows code page.
  fs::path path{std::u8string(text.begin(), text.end())};
  std::error_code ec;
  // Only one link level is followed. If is_symlink fails, the path is treated as not a link.
  if (!path.empty() && fs::is_symlink(path, ec)) {
    fs::path target = fs::read_symlink(path, ec);
    if (ec) return std::nullopt;
    // A relative target is relative to the link's folder, not to the working folder.
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  // A path that does not exist is matched as given, without canonicalising.
  if (!path.empty() && fs::exists(path, ec)) {
    path = fs::canonical(path, ec);
    if (ec) return std::nullopt;
  }
  return matching_form(utf8(path), PathStyle::native);
}

bool path_allowed(const Scope& scope, std::string_view path,
                  std::optional<std::string_view> program, PathScopeSettings settings) {
  const auto resolved = path_for_matching(path);
  return resolved && resolved_path_allowed(scope, *resolved, program, settings);
}

bool resolved_path_allowed(const Scope& scope, std::string_view resolved,
                           std::optional<std::string_view> program, PathScopeSettings settings) {
  // Matching ignores case, and a wildcard does not cross a separator.
  const web::GlobMatchOptions options{
      .case_sensitive = false,
      .require_literal_separator = true,
      .require_literal_leading_dot = settings.require_literal_leading_dot};
  // Deny wins: a path matched by both lists is refused.
  if (any_pattern_matches(scope.deny, resolved, options)) return false;
  if (!any_pattern_matches(scope.allow, resolved, options)) return false;
  // The program is checked against every path entry of the allow list, separately from which
  // pattern matched the path.
  return std::ranges::any_of(scope.allow, [&](const ScopeEntry& e) {
    const auto* entry = std::get_if<PathEntry>(&e);
    return entry && entry->app.covers(program);
  });
}

}  // namespace qm::opener
