#pragma once
#include <memory>
#include <vector>

#include "bridge/command.hpp"
#include "shell/core/base_directory.hpp"

namespace qm::shell::core {

// The `path` family: lexical path operations and the well-known folders.
std::vector<bridge::Command> path_commands(std::shared_ptr<const DirectoryEnvironment> env,
                                           AppNames app);

}  // namespace qm::shell::core
