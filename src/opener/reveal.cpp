#include "opener/reveal.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "opener/opener_error.hpp"

namespace qm::opener {

namespace fs = std::filesystem;

namespace {

std::expected<fs::path, std::string> prepare(const std::string& text) {
  if (text.empty()) return std::unexpected(std::string(kEmptyPathNotAbsolute));
  // A NUL would cut the text short at every system call: such a path names no file.
  if (text.find('\0') != std::string::npos) return std::unexpected(std::string(kPathDoesNotExist));
  std::error_code ec;
  fs::path path = fs::absolute(text, ec);
  if (ec) return std::unexpected(ec.message());
  path = path.lexically_normal();
  if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
  if (!fs::exists(path, ec)) return std::unexpected(std::string(kPathDoesNotExist));
  return path;
}

}  // namespace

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
    if (path == path.root_path()) return std::unexpected(no_parent(path.string()));
    const std::string folder = path.parent_path().string();
    auto group = std::ranges::find(groups, folder, &RevealGroup::folder);
    if (group == groups.end()) group = groups.insert(groups.end(), RevealGroup{folder, {}});
    group->items.push_back(path.string());
  }
  return groups;
}

std::expected<void, std::string> reveal_items(const std::vector<std::string>& paths,
                                              platform::ItemRevealer& revealer) {
  auto groups = prepare_reveal(paths);
  if (!groups) return std::unexpected(groups.error());
  for (const RevealGroup& group : *groups) {
    if (auto shown = revealer.show_items(group.folder, group.items); !shown) {
      return std::unexpected(shown.error().display());
    }
  }
  return {};
}

}  // namespace qm::opener
