/*
 * Plain data describing one window, each member with its default; nothing here checks a value. An
 * optional member left empty means the setting is not given, and the enums and small structs above
 * give the allowed values of the settings that are not plain flags or numbers.
 */
#pragma once
// Settings of one window as the shell creates it. Sizes and positions are logical pixels.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace qm::config {

enum class Theme { Light, Dark };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };
enum class TitleBarStyle { Visible, Transparent, Overlay };

struct Color {
  // Defaults to opaque black: colour channels 0, alpha 255.
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct LogicalPosition {
  double x = 0, y = 0;
};

// `preventOverflow`: either a flag or a margin kept free around the window.
struct OverflowMargin {
  double width = 0, height = 0;
};
using PreventOverflow = std::variant<bool, OverflowMargin>;

struct WindowEffects {
  std::string effects;  // platform effect names, space separated
};

// The first address a window loads.
struct WindowUrl {
  enum class Kind { External, App, CustomProtocol };
  // Defaults to App, so `text` is then read as a path rather than an absolute address.
  Kind kind = Kind::App;
  std::string text;  // absolute address for External/CustomProtocol, a path for App
};

struct WindowSettings {
  // The default equals kMainWindowLabel, the label the shipped main window sets explicitly.
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  // Left empty, no position is given; `center` is a separate flag and is off by default.
  std::optional<double> x, y;
  // Used when nothing else sets a size: 800 by 600 logical pixels.
  double width = 800, height = 600;
  // Limits are set one axis at a time, so a window may have a minimum width but no minimum height.
  std::optional<double> min_width, min_height;
  std::optional<double> max_width, max_height;
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  // Three states: unset, explicitly on, explicitly off.
  std::optional<bool> devtools;
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  std::optional<std::string> data_directory;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
  bool general_autofill_enabled = true;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  std::optional<LogicalPosition> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  // When given, exactly 16 raw bytes.
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
};

}  // namespace qm::config
