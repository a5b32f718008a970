#include "shell/core/path_ops.hpp"

#include <vector>

namespace qm::shell::core {

namespace {

bool is_separator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::windows && c == '\\');
}

std::size_t skip_separators(std::string_view p, std::size_t i, PathStyle style) {
  while (i < p.size() && is_separator(p[i], style)) ++i;
  return i;
}

std::size_t component_end(std::string_view p, std::size_t i, PathStyle style) {
  while (i < p.size() && !is_separator(p[i], style)) ++i;
  return i;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The part of a path that ".." never climbs out of, and what it makes the path.
struct Root {
  std::string text;       // as answers write it: "", "/", "C:", "C:\", "\", "\\server\share\"
  std::size_t own = 0;    // characters of the path it takes, up to its first closing separator
  std::size_t whole = 0;  // the same with the separators that repeat it
  bool rooted = false;    // ends in a separator
  bool absolute = false;  // depends on no current folder or drive
};

Root posix_root(std::string_view p) {
  if (p.empty() || p.front() != '/') return {};
  return {"/", 1, skip_separators(p, 0, PathStyle::posix), true, true};
}

// Drive letters ("C:\", and "C:" on that drive's current folder), shares ("\\server\share\"),
// device and verbatim prefixes ("\\?\C:\", "\\?\UNC\server\share\", "\\.\pipe\"), and "\"
// (the current drive's root).
Root windows_root(std::string_view p) {
  constexpr auto style = PathStyle::windows;
  const bool letter =
      p.size() >= 2 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
  if (letter && p[1] == ':') {
    if (p.size() >= 3 && is_separator(p[2], style))
      return {std::string(p.substr(0, 2)) + "\\", 3, skip_separators(p, 3, style), true, true};
    return {std::string(p.substr(0, 2)), 2, 2, false, false};
  }
  if (p.empty() || !is_separator(p[0], style)) return {};
  if (p.size() < 3 || !is_separator(p[1], style) || is_separator(p[2], style))
    return {"\\", 1, skip_separators(p, 0, style), true, false};
  Root root{"\\\\", 2, 2, true, true};
  // Takes the next component (and its separator) into the root.
  auto take = [&] {
    const std::size_t end = component_end(p, root.whole, style);
    if (end == root.whole) return std::string_view();
    const std::string_view name = p.substr(root.whole, end - root.whole);
    root.text += std::string(name) + "\\";
    root.own = end < p.size() ? end + 1 : end;
    root.whole = skip_separators(p, end, style);
    return name;
  };
  const std::string_view first = take();
  if (first == "?" || first == ".") {
    if (equals_ignoring_case(take(), "UNC")) {
      take();
      take();
    }
  } else {
    take();  // the share
  }
  return root;
}

Root root_of(std::string_view p, PathStyle style) {
  return style == PathStyle::windows ? windows_root(p) : posix_root(p);
}

// The path without trailing separators (a root keeps its own).
std::string_view strip_trailing_separators(std::string_view path, PathStyle style) {
  const std::size_t keep = root_of(path, style).own;
  while (path.size() > keep && path.size() > 1 && is_separator(path.back(), style))
    path.remove_suffix(1);
  return path;
}

// The last component, or empty when the path names none ("", "/", "C:\").
std::string_view last_component(std::string_view path, PathStyle style) {
  const Root root = root_of(path, style);
  const std::string_view p = strip_trailing_separators(path, style);
  if (p.size() <= root.whole) return {};
  std::size_t i = p.size();
  while (i > root.whole && !is_separator(p[i - 1], style)) --i;
  return p.substr(i);
}

std::string quoted(std::string_view path) {
  return "`" + std::string(path) + "`";
}

}  // namespace

char path_separator(PathStyle style) {
  return style == PathStyle::windows ? '\\' : '/';
}

std::string folder_form(std::string_view path, PathStyle style) {
  return std::string(strip_trailing_separators(normalize_path(path, style), style));
}

bool is_absolute_path(std::string_view path, PathStyle style) {
  return root_of(path, style).absolute;
}

std::string normalize_path(std::string_view path, PathStyle style) {
  if (path.empty()) return ".";
  const Root root = root_of(path, style);
  std::vector<std::string_view> parts;
  for (std::size_t start = root.whole; start < path.size();) {
    const std::size_t end = component_end(path, start, style);
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!root.rooted) {
        parts.push_back(part);  // above the start of a relative path
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = root.text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += path_separator(style);
    out += parts[i];
  }
  if (out.empty()) out = ".";
  if (is_separator(path.back(), style) && !is_separator(out.back(), style))
    out += path_separator(style);
  return out;
}

std::string join_paths(std::span<const std::string> parts, PathStyle style) {
  std::string joined;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!joined.empty()) joined += path_separator(style);
    joined += p;
  }
  return normalize_path(joined, style);
}

std::string resolve_paths(std::string_view cwd, std::span<const std::string> parts,
                          PathStyle style) {
  const char sep = path_separator(style);
  std::string path(cwd);
  for (const auto& p : parts) {
    if (p.empty()) continue;
    const Root root = root_of(p, style);
    if (root.absolute) {
      path = p;
    } else if (root.rooted) {  // "\a": the root of the current drive or share
      std::string current = root_of(path, style).text;
      if (!current.empty() && is_separator(current.back(), style)) current.pop_back();
      path = current + p;
    } else if (!root.text.empty()) {  // "D:a": relative to D:'s folder, known only if current
      const std::string current = root_of(path, style).text;
      const bool same_drive = current.size() >= 2 && current[1] == ':' &&
                              equals_ignoring_case(current.substr(0, 1), root.text.substr(0, 1));
      path = (same_drive ? path : root.text + sep) + sep + p.substr(2);
    } else {
      path += sep + p;
    }
  }
  return folder_form(path, style);
}

std::expected<std::string, std::string> path_dirname(std::string_view path, PathStyle style) {
  const Root root = root_of(path, style);
  const std::string_view p = strip_trailing_separators(path, style);
  if (p.size() <= root.whole) return std::unexpected("the path " + quoted(path) + " has no parent");
  std::size_t i = p.size();
  while (i > root.whole && !is_separator(p[i - 1], style)) --i;
  if (i == root.whole) return root.text.empty() ? "." : root.text;
  const std::string_view parent = strip_trailing_separators(p.substr(0, i), style);
  if (parent.size() <= root.whole) return root.text;
  return std::string(parent);
}

std::expected<std::string, std::string> path_basename(std::string_view path,
                                                      std::optional<std::string_view> ext,
                                                      PathStyle style) {
  std::string_view name = last_component(path, style);
  if (name.empty() || name == "..")
    return std::unexpected("the path " + quoted(path) + " has no file name");
  if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext))
    name.remove_suffix(ext->size());
  return std::string(name);
}

std::expected<std::string, std::string> path_extname(std::string_view path, PathStyle style) {
  std::string_view name = last_component(path, style);
  auto dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension.
  if (name == ".." || dot == std::string_view::npos || dot == 0)
    return std::unexpected("the path " + quoted(path) + " has no extension");
  return std::string(name.substr(dot + 1));
}

}  // namespace qm::shell::core
