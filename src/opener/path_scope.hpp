#pragma once
// The path half of the opener's scope: which files and folders open_path may hand to the OS.
#include <optional>
#include <string>
#include <string_view>

#include "opener/scope_entry.hpp"
#include "shell/core/path_ops.hpp"

namespace qm::opener {

struct PathScopeSettings {
  bool require_literal_leading_dot = false;  // a leading "." of a name only matches "."
};

// The path as patterns see it: a symbolic link replaced by its target (one level), an existing
// path by its canonical form, then put in matching_form.
// nullopt when the path cannot be allowed (an unreadable link, a failed canonical form, a NUL).
std::optional<std::string> path_for_matching(std::string_view path);

// Without repeated separators, "." components and a trailing separator. On Windows also
// without ".." (Win32 drops a ".." and the name before it before any file is looked up, so
// "C:\Users\x\Downloads\..\.." is C:\ whether it exists or not) and without a \\?\ prefix
// where the plain path names the same file. On Linux ".." stays: the kernel resolves it
// through links, so only an existing (canonical) path is free of it.
std::string matching_form(std::string_view path, shell::core::PathStyle style);

// No deny pattern matches the resolved path, an allow pattern does, and some path entry of the
// allow list covers the program. Matching ignores letter case; `*` and `?` stop at separators.
bool path_allowed(const Scope& scope, std::string_view path,
                  std::optional<std::string_view> program, PathScopeSettings settings);

// The same for a path already in its matching form.
bool resolved_path_allowed(const Scope& scope, std::string_view resolved,
                           std::optional<std::string_view> program, PathScopeSettings settings);

}  // namespace qm::opener
