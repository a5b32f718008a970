#pragma once
// A click on a menu item as every backend tells it.
#include <string_view>

#include "shell/core/event_bus.hpp"

namespace qm::shell::core {

// The item's id as the menu event, to the window it was chosen in, or to everyone for a menu
// shown outside windows (window ""): the tray's.
void emit_menu_event(EventBus& bus, std::string_view item_id, std::string_view window);

}  // namespace qm::shell::core
