#pragma once
#include <memory>
#include <vector>

#include "bridge/command.hpp"
#include "config/shell_context.hpp"

namespace qm::shell::core {

// The `app` family: what pages may learn about the application.
std::vector<bridge::Command> app_commands(std::shared_ptr<const config::ShellContext> ctx);

// The `resources` family: releasing what a command kept for the page.
std::vector<bridge::Command> resources_commands();

}  // namespace qm::shell::core
