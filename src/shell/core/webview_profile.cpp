/*
 * Works out what a window asks of the Windows webview: its browser arguments, and the folder that
 * keeps its profile. Paths are handled as plain strings: a name is joined with '\', and a leading
 * separator or a drive letter counts as absolute.
 */
#include "shell/core/webview_profile.hpp"

namespace qm::shell::core {

namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// As the system reads a path: a root, a share or a drive is not relative (C:name included).
bool is_relative(std::string_view path) {
  // A leading '\' or '/' covers both a root such as "\dir" and a share such as "\\server\share".
  if (!path.empty() && is_separator(path[0])) return false;
  // Any ASCII letter followed by ':' is treated as absolute, so "C:name" is absolute while "1:x"
  // is relative.
  const bool letter = path.size() >= 2 && ((path[0] >= 'A' && path[0] <= 'Z') ||
                                           (path[0] >= 'a' && path[0] <= 'z'));
  return !(letter && path[1] == ':');
}

std::string joined(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // Adds '\' only when the folder does not already end in a separator; with an empty folder the
  // name comes back alone.
  if (!out.empty() && !is_separator(out.back())) out += '\\';
  out += name;
  return out;
}

}  // namespace

std::string browser_arguments(const config::WindowSettings& w) {
  return w.additional_browser_args ? *w.additional_browser_args
                                   : std::string(kDefaultBrowserArguments);
}

std::string webview_data_folder(std::string_view local_app_data, std::string_view identifier,
                                const std::optional<std::string>& own_folder) {
  // With no folder of its own, "C:\Local" and "app.id" give "C:\Local\app.id"; a relative own
  // folder such as "prof" gives "C:\Local\prof".
  if (!own_folder) return joined(local_app_data, identifier);
  if (!is_relative(*own_folder)) return *own_folder;
  return joined(local_app_data, *own_folder);
}

}  // namespace qm::shell::core
