/*
 * Creates one GtkMenus and registers it with the dispatcher as the "menu" service, and registers a
 * "tray" service built on SniTrays that shares that GtkMenus and the event bus.
 */
#include "shell/gtk/menu/menu_families.hpp"

#include "shell/core/menu_commands.hpp"
#include "shell/core/tray_commands.hpp"
#include "shell/gtk/menu/gtk_menus.hpp"
#include "shell/gtk/tray/sni_trays.hpp"

namespace qm::shell::gtk {

void add_menu_and_tray(bridge::Dispatcher& dispatcher, std::shared_ptr<GtkWindows> windows,
                       std::shared_ptr<core::EventBus> bus, std::string app_name,
                       std::function<void()> quit) {
  // bus and app_name are copied rather than moved because both are used again below.
  auto menus = std::make_shared<GtkMenus>(std::move(windows), bus, app_name, std::move(quit));
  dispatcher.add_service("menu", core::menu_commands(menus, app_name));
  dispatcher.add_service("tray", core::tray_commands(std::make_shared<SniTrays>(bus, menus)));
}

}  // namespace qm::shell::gtk
