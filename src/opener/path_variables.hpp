#pragma once
// `$DESKTOP`, `$HOME`, ... in path patterns, resolved by the shell's well-known folders.
#include "opener/scope_entry.hpp"
#include "shell/core/base_directory.hpp"

namespace qm::opener {

PathVariableResolver base_directory_variables(shell::core::DirectoryEnvironment env,
                                              shell::core::AppNames app);

}  // namespace qm::opener
