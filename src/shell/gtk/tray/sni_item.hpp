#pragma once
// One tray icon as a StatusNotifierItem on the session bus: a bus name of its own, the item
// object, its dbusmenu, and registration with the desktop's StatusNotifierWatcher whenever one
// is there. With no watcher the icon is not seen, and nothing fails.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/core/tray_platform.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/tray/dbus_menu.hpp"

namespace qm::shell::gtk {

class SniItem {
 public:
  // Takes the connection, which is the icon's own: the protocol puts every item at one path.
  // `activated` gets the tray event's payload; `clicked` a menu item the host reports.
  using Activated = std::function<void(nlohmann::json)>;

  SniItem(ObjectRef<GDBusConnection> connection, std::string bus_name, Activated activated,
          DbusMenu::Clicked clicked);
  ~SniItem();
  SniItem(const SniItem&) = delete;
  SniItem& operator=(const SniItem&) = delete;

  std::expected<void, std::string> start(const core::TrayState& state);
  void update(const core::TrayState& state);
  DbusMenu& menu() { return menu_; }

 private:
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char* name,
                          GError**, gpointer self);
  static void on_name_acquired(GDBusConnection*, const char*, gpointer self);
  static void on_watcher(GDBusConnection*, const char*, const char*, gpointer self);
  void register_with_watcher();
  void signal(const char* name, GVariant* args = nullptr);

  ObjectRef<GDBusConnection> connection_;  // closed when the item goes
  std::string bus_name_;
  Activated activated_;
  DbusMenu menu_;
  core::TrayState state_;
  guint registration_ = 0;
  guint name_id_ = 0;
  guint watch_id_ = 0;
  bool name_owned_ = false;
  bool watcher_present_ = false;
};

}  // namespace qm::shell::gtk
