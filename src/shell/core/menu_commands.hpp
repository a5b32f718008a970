#pragma once
#include <memory>
#include <string>
#include <vector>

#include "bridge/command.hpp"
#include "shell/core/menu_platform.hpp"

namespace qm::shell::core {

// The `menu` family: menus and their items in the page's resource table, shown as a window's
// menu bar or as a popup. `app_name` titles the default menu's first submenu.
std::vector<bridge::Command> menu_commands(std::shared_ptr<MenuPlatform> platform,
                                           std::string app_name);

}  // namespace qm::shell::core
