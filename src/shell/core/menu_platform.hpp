#pragma once
// What the menu commands need from the window system: a menu bar on a window, a popup, and word
// of changes to menus it shows. The backend reports clicks as events itself.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/menu_model.hpp"

namespace qm::shell::core {

// A point in a window's content, in logical pixels.
struct MenuPoint {
  double x = 0, y = 0;
};

class MenuPlatform {
 public:
  virtual ~MenuPlatform() = default;

  virtual std::vector<std::string> window_labels() const = 0;
  // Shows `menu` as the window's menu bar in place of any other.
  virtual std::expected<void, std::string> set_window_menu(std::string_view window,
                                                           std::shared_ptr<MenuNode> menu) = 0;
  // Opens `menu` over the window at `at`, or at the pointer.
  virtual std::expected<void, std::string> popup(std::shared_ptr<MenuNode> menu,
                                                 std::string_view window,
                                                 std::optional<MenuPoint> at) = 0;
  // The item's text, state, accelerator or icon changed.
  virtual void item_changed(const MenuNode& item) = 0;
  // Items were added to or taken from the menu or submenu.
  virtual void items_changed(const MenuNode& menu) = 0;
};

}  // namespace qm::shell::core
