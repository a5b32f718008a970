#pragma once
// Tray icons through the StatusNotifierItem protocol, each on its own session bus connection.
// Activations go to the event bus as tray events; menu clicks to the menus' own handling.
// Written on GDBus rather than Debian's indicator library (libayatana-appindicator3): that one
// offers no primary activation, takes icons only as files or theme names, and exports GTK menus
// where ours are the page's own trees.
#include <map>
#include <memory>
#include <string>

#include "shell/core/event_bus.hpp"
#include "shell/core/tray_platform.hpp"
#include "shell/gtk/menu/gtk_menus.hpp"
#include "shell/gtk/tray/sni_item.hpp"

namespace qm::shell::gtk {

class SniTrays final : public core::TrayPlatform {
 public:
  SniTrays(std::shared_ptr<core::EventBus> bus, std::shared_ptr<GtkMenus> menus);
  ~SniTrays() override { menus_->on_change({}); }

  std::expected<void, std::string> show(const core::TrayState& state) override;
  void remove(std::string_view id) override;

 private:
  std::shared_ptr<core::EventBus> bus_;
  std::shared_ptr<GtkMenus> menus_;
  std::map<std::string, std::unique_ptr<SniItem>, std::less<>> items_;
  unsigned next_ = 1;
};

}  // namespace qm::shell::gtk
