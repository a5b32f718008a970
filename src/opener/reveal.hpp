#pragma once
// reveal_item_in_dir: every path is checked before anything is shown, then each folder is shown
// once with its items selected.
#include <expected>
#include <string>
#include <vector>

#include "platform/item_revealer.hpp"
#ifdef _WIN32
#include "platform/windows/win32/reveal_paths.hpp"
#endif

namespace qm::opener {

struct RevealGroup {
  std::string folder;
  std::vector<std::string> items;  // in the order they were given

  friend bool operator==(const RevealGroup&, const RevealGroup&) = default;
};

// The paths made absolute (from the working folder, "." and ".." resolved as text), checked to
// exist and grouped by parent folder; fails with the first path's error text. On Windows the
// Win32 rules: GetFullPathNameW, the parent of a drive root is "" and that of a share root the
// server, any other root has none.
std::expected<std::vector<RevealGroup>, std::string> prepare_reveal(
    const std::vector<std::string>& paths);

#ifdef _WIN32
// The same with the file-system calls given.
std::expected<std::vector<RevealGroup>, std::string> prepare_reveal(
    platform::windows::RevealPathCalls& calls, const std::vector<std::string>& paths);
#endif

// Shows each group; the first failure ends it, and the groups before it stay shown.
std::expected<void, std::string> reveal_items(const std::vector<std::string>& paths,
                                              platform::ItemRevealer& revealer);

#ifdef _WIN32
std::expected<void, std::string> reveal_items(const std::vector<std::string>& paths,
                                              platform::ItemRevealer& revealer,
                                              platform::windows::RevealPathCalls& calls);
#endif

}  // namespace qm::opener
