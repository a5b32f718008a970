#pragma once
// The well-known folders on Windows: which known folder (or the temporary folder, or the
// program's folder) each directory is, and what the shell adds below it.
#include <expected>
#include <string>

#include "shell/core/base_directory.hpp"

namespace qm::shell::core {

// Looks the folder up through env.windows_folder; the answer is written with '\'.
std::expected<std::string, std::string> resolve_windows_directory(BaseDirectory dir,
                                                                  const DirectoryEnvironment& env,
                                                                  const AppNames& app);

}  // namespace qm::shell::core
