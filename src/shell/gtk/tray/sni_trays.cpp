/*
 * Keeps one StatusNotifierItem per tray id, each on a private session bus connection. show either
 * updates the item already under that id or opens a connection, names and starts a new item, and
 * stores it only once started. Item activations go to the event bus as tray icon events, and menu
 * clicks go to the shared menus. A change to the menus is passed on to every item's menu so hosts
 * fetch it again.
 */
#include "shell/gtk/tray/sni_trays.hpp"

#include <unistd.h>

#include "shell/core/native_events.hpp"

namespace qm::shell::gtk {

namespace {

// A fresh connection rather than the shared one, since every item is exported at the same object
// path; the message-bus flag makes it register and get a unique name.
std::expected<ObjectRef<GDBusConnection>, std::string> session_connection() {
  g_autoptr(GError) error = nullptr;
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ObjectRef<GDBusConnection> c(address ? g_dbus_connection_new_for_address_sync(
                                             address,
                                             static_cast<GDBusConnectionFlags>(
                                                 G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                             nullptr, nullptr, &error)
                                       : nullptr);
  if (!c) {
    return std::unexpected("cannot put up the tray icon: no session bus: " +
                           std::string(error ? error->message : "unknown error"));
  }
  return c;
}

}  // namespace

SniTrays::SniTrays(std::shared_ptr<core::EventBus> bus, std::shared_ptr<GtkMenus> menus)
    : bus_(std::move(bus)), menus_(std::move(menus)) {
  // Menus shown in a tray change with the page's edits; hosts then fetch the layout again.
  menus_->on_change([this] {
    for (auto& [id, item] : items_) item->menu().changed();
  });
}

std::expected<void, std::string> SniTrays::show(const core::TrayState& state) {
  // A repeated show for a known id updates in place, with no new connection.
  if (auto it = items_.find(state.id); it != items_.end()) {
    it->second->update(state);
    return {};
  }
  auto connection = session_connection();
  if (!connection) return std::unexpected(connection.error());
  // For example, process 4321's first item is named "org.kde.StatusNotifierItem-4321-1"; next_
  // advances even when start fails, so no name is used twice.
  std::string name =
      "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(next_++);
  auto item = std::make_unique<SniItem>(
      std::move(*connection), std::move(name),
      [bus = bus_](nlohmann::json event) { bus->emit(core::native_event::kTrayIconEvent, event); },
      [menus = menus_](core::MenuNode& node) { menus->activate(node, ""); });
  // An item that fails to start is dropped here, so a later show retries with a new connection and
  // number.
  if (auto started = item->start(state); !started) return started;
  items_.emplace(state.id, std::move(item));
  return {};
}

void SniTrays::remove(std::string_view id) {
  // An unknown id is ignored.
  if (auto it = items_.find(id); it != items_.end()) items_.erase(it);
}

}  // namespace qm::shell::gtk
