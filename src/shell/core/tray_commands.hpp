#pragma once
#include <memory>
#include <vector>

#include "bridge/command.hpp"
#include "shell/core/tray_platform.hpp"

namespace qm::shell::core {

// The `tray` family: tray icons kept in the page's resource table, unique by id; an icon goes
// away when its resource is released.
std::vector<bridge::Command> tray_commands(std::shared_ptr<TrayPlatform> platform);

}  // namespace qm::shell::core
