/*
 * Sends a chosen item's id as the menu event: to every listener when `window` is empty, otherwise
 * only to the named window.
 */
#include "shell/core/menu_events.hpp"

#include "shell/core/native_events.hpp"

namespace qm::shell::core {

void emit_menu_event(EventBus& bus, std::string_view item_id, std::string_view window) {
  if (window.empty()) {
    bus.emit(native_event::kMenuEvent, item_id);
  } else {
    bus.emit_to(EventTarget::window(std::string(window)), native_event::kMenuEvent, item_id);
  }
}

}  // namespace qm::shell::core
