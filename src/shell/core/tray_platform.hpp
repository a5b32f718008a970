#pragma once
// What the tray commands need from the desktop: an icon in its notification area, with an
// optional menu. The backend reports activations and menu clicks as events itself.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "shell/core/image.hpp"
#include "shell/core/menu_model.hpp"

namespace qm::shell::core {

struct TrayState {
  std::string id;
  std::shared_ptr<const ImageResource> icon;
  std::shared_ptr<MenuNode> menu;
  std::string tooltip;
  std::string title;
  bool visible = true;
  bool menu_on_left_click = true;  // a left click opens the menu rather than activating
};

class TrayPlatform {
 public:
  virtual ~TrayPlatform() = default;
  // Shows the icon `state.id` as the state says, putting it up the first time.
  virtual std::expected<void, std::string> show(const TrayState& state) = 0;
  // Takes the icon down; an unknown id is no error.
  virtual void remove(std::string_view id) = 0;
};

}  // namespace qm::shell::core
