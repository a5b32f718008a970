#pragma once
// The `menu` and `tray` families on GTK, for the shell's dispatcher.
#include <functional>
#include <memory>
#include <string>

#include "bridge/dispatcher.hpp"
#include "shell/core/event_bus.hpp"
#include "shell/gtk/gtk_windows.hpp"

namespace qm::shell::gtk {

// `quit` ends the application (the Quit item).
void add_menu_and_tray(bridge::Dispatcher& dispatcher, std::shared_ptr<GtkWindows> windows,
                       std::shared_ptr<core::EventBus> bus, std::string app_name,
                       std::function<void()> quit);

}  // namespace qm::shell::gtk
