#include "opener/path_scope.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qm::opener {

namespace fs = std::filesystem;

namespace {

// Drops repeated separators, "." components and a trailing separator; ".." stays.
std::string rebuild_from_components(const std::string& path) {
  std::string out = path.starts_with('/') ? "/" : "";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part = std::string_view(path).substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!out.empty() && out.back() != '/') out.push_back('/');
      out += part;
    }
    start = end + 1;
  }
  return out;
}

bool any_pattern_matches(const std::vector<ScopeEntry>& entries, const std::string& path,
                         const web::GlobMatchOptions& options) {
  return std::ranges::any_of(entries, [&](const ScopeEntry& e) {
    const auto* entry = std::get_if<PathEntry>(&e);
    return entry && entry->pattern && entry->pattern->matches(path, options);
  });
}

}  // namespace

std::optional<std::string> path_for_matching(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;  // names no file
  fs::path path{std::string(text)};
  std::error_code ec;
  if (!path.empty() && fs::is_symlink(path, ec)) {
    fs::path target = fs::read_symlink(path, ec);
    if (ec) return std::nullopt;
    // A relative target is relative to the link's folder, not to the working folder.
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  if (!path.empty() && fs::exists(path, ec)) {
    path = fs::canonical(path, ec);
    if (ec) return std::nullopt;
  }
  return rebuild_from_components(path.string());
}

bool path_allowed(const Scope& scope, std::string_view path,
                  std::optional<std::string_view> program, PathScopeSettings settings) {
  const auto resolved = path_for_matching(path);
  if (!resolved) return false;
  const web::GlobMatchOptions options{
      .case_sensitive = false,
      .require_literal_separator = true,
      .require_literal_leading_dot = settings.require_literal_leading_dot};
  if (any_pattern_matches(scope.deny, *resolved, options)) return false;
  if (!any_pattern_matches(scope.allow, *resolved, options)) return false;
  return std::ranges::any_of(scope.allow, [&](const ScopeEntry& e) {
    const auto* entry = std::get_if<PathEntry>(&e);
    return entry && entry->app.covers(program);
  });
}

}  // namespace qm::opener
