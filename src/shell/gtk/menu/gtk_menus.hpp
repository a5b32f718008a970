#pragma once
// Menus on GTK: a window's menu bar above its webview, popups, and the widgets that show each
// menu node, kept in step with the node. Clicks go to the event bus as menu events.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/event_bus.hpp"
#include "shell/core/menu_platform.hpp"
#include "shell/gtk/gtk_windows.hpp"

namespace qm::shell::gtk {

class GtkMenus final : public core::MenuPlatform {
 public:
  GtkMenus(std::shared_ptr<GtkWindows> windows, std::shared_ptr<core::EventBus> bus,
           std::string app_name, std::function<void()> quit);
  ~GtkMenus() override;

  std::vector<std::string> window_labels() const override;
  std::expected<void, std::string> set_window_menu(std::string_view window,
                                                   std::shared_ptr<core::MenuNode> menu) override;
  std::expected<void, std::string> popup(std::shared_ptr<core::MenuNode> menu,
                                         std::string_view window,
                                         std::optional<core::MenuPoint> at) override;
  void item_changed(const core::MenuNode& item) override;
  void items_changed(const core::MenuNode& menu) override;

  // A click on an item shown outside a window (the tray's menu): its action or its event.
  void activate(core::MenuNode& item, std::string_view window);
  // Called after every change, for menus shown elsewhere (the tray's).
  void on_change(std::function<void()> fn) { also_changed_ = std::move(fn); }

 private:
  struct ItemView;
  struct ShellView;
  struct Bar;

  GtkWidget* build_item(const std::shared_ptr<core::MenuNode>& node, const std::string& window,
                        GtkAccelGroup* accel);
  void fill(GtkWidget* shell, const std::shared_ptr<core::MenuNode>& menu,
            const std::string& window, GtkAccelGroup* accel);
  void apply(ItemView& view);
  void clicked(ItemView& view);
  void sync_checks(const core::MenuNode& item, const ItemView* except);
  static void on_activate(GtkMenuItem* item, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);

  std::shared_ptr<GtkWindows> windows_;
  std::shared_ptr<core::EventBus> bus_;
  std::string app_name_;
  std::function<void()> quit_;
  std::function<void()> also_changed_;
  std::vector<std::unique_ptr<ItemView>> items_;
  std::vector<std::unique_ptr<ShellView>> shells_;
  std::vector<std::unique_ptr<Bar>> bars_;
};

}  // namespace qm::shell::gtk
