#pragma once
// The reveal command groups its items by parent folder so that each folder is shown once with
// all of its items selected. These are the Windows path rules for that, as plain text work.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform::windows {

// The folder a path's item lives in: the path without its last component (a name, "." or
// ".."); "" for a drive root (C:\); the server path (\\server) for the root of a UNC share.
// nullopt for any other root (a \\?\ or \\.\ root), which has no parent.
std::optional<std::u16string> reveal_parent(std::u16string_view path);

struct RevealGroup {
  std::u16string parent;
  std::vector<std::u16string> items;  // in the order they were given

  friend bool operator==(const RevealGroup&, const RevealGroup&) = default;
};

// Groups paths by parent in one pass; parents equal as paths (separators and "." components
// aside) share a group. Fails with the first path that has no parent.
std::expected<std::vector<RevealGroup>, std::u16string> group_by_parent(
    std::span<const std::u16string> paths);

}  // namespace qm::platform::windows
