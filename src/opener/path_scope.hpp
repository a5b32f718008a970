#pragma once
// The path half of the opener's scope: which files and folders open_path may hand to the OS.
#include <optional>
#include <string>
#include <string_view>

#include "opener/scope_entry.hpp"

namespace qm::opener {

struct PathScopeSettings {
  bool require_literal_leading_dot = false;  // a leading "." of a name only matches "."
};

// The path as patterns see it: a symbolic link replaced by its target (one level), an existing
// path by its canonical form, then rebuilt without repeated separators and "." components.
// nullopt when the path cannot be allowed (an unreadable link, a failed canonical form, a NUL).
std::optional<std::string> path_for_matching(std::string_view path);

// No deny pattern matches the resolved path, an allow pattern does, and some path entry of the
// allow list covers the program. Matching ignores letter case; `*` and `?` stop at separators.
bool path_allowed(const Scope& scope, std::string_view path,
                  std::optional<std::string_view> program, PathScopeSettings settings);

}  // namespace qm::opener
