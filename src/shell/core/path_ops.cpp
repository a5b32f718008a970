#include "shell/core/path_ops.hpp"

#include <vector>

namespace qm::shell::core {

namespace {

std::string_view strip_trailing_separators(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

// The last component, or empty when the path names none ("", "/").
std::string_view last_component(std::string_view path) {
  std::string_view p = strip_trailing_separators(path);
  if (p == "/") return {};
  auto slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

std::string quoted(std::string_view path) {
  return "`" + std::string(path) + "`";
}

}  // namespace

bool is_absolute_path(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

std::string normalize_path(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute_path(path);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);  // above the start of a relative path
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  if (out.empty()) out = ".";
  if (path.back() == '/' && out.back() != '/') out += '/';
  return out;
}

std::string join_paths(std::span<const std::string> parts) {
  std::string joined;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  return normalize_path(joined);
}

std::string resolve_paths(std::string_view cwd, std::span<const std::string> parts) {
  std::string path(cwd);
  for (const auto& p : parts) {
    if (p.empty()) continue;
    path = is_absolute_path(p) ? p : path + "/" + p;
  }
  return std::string(strip_trailing_separators(normalize_path(path)));
}

std::expected<std::string, std::string> path_dirname(std::string_view path) {
  std::string_view p = strip_trailing_separators(path);
  if (p.empty() || p == "/") return std::unexpected("the path " + quoted(path) + " has no parent");
  auto slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return std::string(slash == 0 ? "/" : strip_trailing_separators(p.substr(0, slash)));
}

std::expected<std::string, std::string> path_basename(std::string_view path,
                                                      std::optional<std::string_view> ext) {
  std::string_view name = last_component(path);
  if (name.empty() || name == "..")
    return std::unexpected("the path " + quoted(path) + " has no file name");
  if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext))
    name.remove_suffix(ext->size());
  return std::string(name);
}

std::expected<std::string, std::string> path_extname(std::string_view path) {
  std::string_view name = last_component(path);
  auto dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension.
  if (name == ".." || dot == std::string_view::npos || dot == 0)
    return std::unexpected("the path " + quoted(path) + " has no extension");
  return std::string(name.substr(dot + 1));
}

}  // namespace qm::shell::core
