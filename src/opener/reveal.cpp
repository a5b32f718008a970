/*
 * Makes the paths to reveal absolute, checks that they exist and groups them by parent folder,
 * then has the revealer show each group. On Windows the checks and grouping are done by the
 * platform's reveal-path calls, and their UTF-16 results are converted to UTF-8. Elsewhere each
 * path goes through std::filesystem. Every path is prepared before any group is shown, so one bad
 * path means nothing is shown.
 */
#include "opener/reveal.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "opener/opener_error.hpp"
#ifdef _WIN32
#include "platform/windows/win32/text.hpp"
#endif

namespace qm::opener {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32

// UTF-16 is converted to UTF-8 through the platform's wide-string form.
std::string utf8(const std::u16string& text) {
  return platform::windows::to_utf8(platform::windows::to_wide(text));
}

// Maps each Windows failure kind to the same message texts the std::filesystem branch returns.
std::string failure_text(const platform::windows::RevealFailure& failure) {
  using Kind = platform::windows::RevealFailure::Kind;
  switch (failure.kind) {
    case Kind::empty_path:
      return std::string(kEmptyPathNotAbsolute);
    case Kind::nul_in_path:
      return std::string(kNulInPath);
    case Kind::io:
      return failure.io.display();
    case Kind::not_found:
      return std::string(kPathDoesNotExist);
    case Kind::no_parent:
      break;
  }
  // no_parent leaves the switch and builds its text from the failing path.
  return no_parent(failure.path);
}

#else

std::expected<fs::path, std::string> prepare(const std::string& text) {
  if (text.empty()) return std::unexpected(std::string(kEmptyPathNotAbsolute));
  // A NUL would cut the text short at every system call: such a path names no file.
  if (text.find('\0') != std::string::npos) return std::unexpected(std::string(kPathDoesNotExist));
  std::error_code ec;
  fs::path path = fs::absolute(text, ec);
  if (ec) return std::unexpected(ec.message());
  // lexically_normal resolves "." and ".." as text but keeps a trailing separator. For example,
  // "/tmp/a/" stays "/tmp/a/" with an empty filename, and the next step turns it into "/tmp/a"
  // while leaving the root "/" as it is.
  path = path.lexically_normal();
  if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
  // With an error_code, exists returns false when the status cannot be read, so an unreadable path
  // is reported as not existing.
  if (!fs::exists(path, ec)) return std::unexpected(std::string(kPathDoesNotExist));
  return path;
}

#endif

}  // namespace

#ifdef _WIN32

std::expected<std::vector<RevealGroup>, std::string> prepare_reveal(
    const std::vector<std::string>& paths) {
  return prepare_reveal(platform::windows::native_reveal_path_calls(), paths);
}

std::expected<std::vector<RevealGroup>, std::string> prepare_reveal(
    platform::windows::RevealPathCalls& calls, const std::vector<std::string>& paths) {
  auto prepared = platform::windows::prepare_reveal_paths(calls, paths);
  if (!prepared) return std::unexpected(failure_text(prepared.error()));
  std::vector<RevealGroup> groups;
  for (const platform::windows::RevealGroup& group : *prepared) {
    RevealGroup& added = groups.emplace_back(RevealGroup{utf8(group.parent), {}});
    for (const std::u16string& item : group.items) added.items.push_back(utf8(item));
  }
  return groups;
}

#else

std::expected<std::vector<RevealGroup>, std::string> prepare_reveal(
    const std::vector<std::string>& paths) {
  std::vector<fs::path> prepared;
  for (const std::string& text : paths) {
    auto path = prepare(text);
    if (!path) return std::unexpected(path.error());
    prepared.push_back(std::move(*path));
  }
  std::vector<RevealGroup> groups;
  for (const fs::path& path : prepared) {
    // A root has no parent folder to show. It fails only here, after every path has passed the
    // existence check.
    if (path == path.root_path()) return std::unexpected(no_parent(path.string()));
    const std::string folder = path.parent_path().string();
    // Groups keep the order in which their folders are first seen. For example, "/a/x", "/b/y",
    // "/a/z" give /a with [/a/x, /a/z], then /b with [/b/y]; items hold full paths.
    auto group = std::ranges::find(groups, folder, &RevealGroup::folder);
    if (group == groups.end()) group = groups.insert(groups.end(), RevealGroup{folder, {}});
    group->items.push_back(path.string());
  }
  return groups;
}

#endif

namespace {

std::expected<void, std::string> show_groups(
    const std::expected<std::vector<RevealGroup>, std::string>& groups,
    platform::ItemRevealer& revealer) {
  // A preparation failure is passed on unchanged, before any group is shown.
  if (!groups) return std::unexpected(groups.error());
  for (const RevealGroup& group : *groups) {
    // Groups are shown in order, and the first failure returns its display text.
    if (auto shown = revealer.show_items(group.folder, group.items); !shown) {
      return std::unexpected(shown.error().display());
    }
  }
  return {};
}

}  // namespace

std::expected<void, std::string> reveal_items(const std::vector<std::string>& paths,
                                              platform::ItemRevealer& revealer) {
  return show_groups(prepare_reveal(paths), revealer);
}

#ifdef _WIN32
std::expected<void, std::string> reveal_items(const std::vector<std::string>& paths,
                                              platform::ItemRevealer& revealer,
                                              platform::windows::RevealPathCalls& calls) {
  return show_groups(prepare_reveal(calls, paths), revealer);
}
#endif

}  // namespace qm::opener
