#include "shell/core/absent_parts.hpp"

namespace qm::shell::core {

namespace {

// No window is known to the window system: every window and webview is "not found".
class AbsentWindows final : public WindowQueries {
 public:
  std::vector<std::string> window_labels() const override { return {}; }
  std::optional<WindowFacts> window(std::string_view) const override { return std::nullopt; }
  std::vector<MonitorInfo> monitors() const override { return {}; }
  std::optional<MonitorInfo> primary_monitor() const override { return std::nullopt; }
  // The origin is returned as the cursor position, since there is no window system to ask.
  std::pair<double, double> cursor_position() const override { return {0, 0}; }
  void set_maximized(std::string_view, bool) override {}
  std::vector<WebviewFacts> webviews() const override { return {}; }
  void toggle_devtools(std::string_view) override {}
};

class AbsentDecoder final : public ImageDecoder {
 public:
  std::expected<RgbaImage, std::string> decode(std::span<const std::uint8_t>,
                                               ImageFormat) const override {
    return std::unexpected("no image decoder is built into this program");
  }
};

class AbsentMenus final : public MenuPlatform {
 public:
  std::vector<std::string> window_labels() const override { return {}; }
  std::expected<void, std::string> set_window_menu(std::string_view window,
                                                   std::shared_ptr<MenuNode>) override {
    // Every window counts as missing, which matches the empty list from window_labels.
    return std::unexpected("window `" + std::string(window) + "` not found");
  }
  std::expected<void, std::string> popup(std::shared_ptr<MenuNode>, std::string_view window,
                                         std::optional<MenuPoint>) override {
    return std::unexpected("window `" + std::string(window) + "` not found");
  }
  void item_changed(const MenuNode&) override {}
  void items_changed(const MenuNode&) override {}
};

class AbsentTrays final : public TrayPlatform {
 public:
  std::expected<void, std::string> show(const TrayState&) override {
    return std::unexpected("cannot put up the tray icon: no tray is built into this program");
  }
  void remove(std::string_view) override {}
};

}  // namespace

BackendParts with_absent_parts(BackendParts parts) {
  if (!parts.windows) parts.windows = std::make_shared<AbsentWindows>();
  if (!parts.images) parts.images = std::make_shared<AbsentDecoder>();
  if (!parts.menus) parts.menus = std::make_shared<AbsentMenus>();
  if (!parts.trays) parts.trays = std::make_shared<AbsentTrays>();
  return parts;
}

}  // namespace qm::shell::core
