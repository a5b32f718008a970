#pragma once
// What the window and webview commands ask of the window shell's backend. Sizes and positions
// are physical pixels (logical pixels times the scale factor).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::shell::core {

struct PhysicalSize {
  std::uint32_t width = 0, height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  std::int32_t x = 0, y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct MonitorInfo {
  std::optional<std::string> name;
  PhysicalSize size;
  PhysicalPosition position;
  PhysicalSize work_size;
  PhysicalPosition work_position;
  double scale_factor = 1;
};

enum class Theme { Light, Dark };

struct WindowFacts {
  std::string title;
  PhysicalPosition inner_position, outer_position;
  PhysicalSize inner_size, outer_size;
  double scale_factor = 1;
  Theme theme = Theme::Light;
  std::optional<MonitorInfo> monitor;  // the one the window is on
  std::optional<std::string> activity_name;
  bool always_on_top = false, closable = true, decorated = true, enabled = true, focused = false,
       fullscreen = false, maximizable = true, maximized = false, minimizable = true,
       minimized = false, resizable = true, visible = true;
};

struct WebviewFacts {
  std::string window_label;
  std::string label;
  PhysicalPosition position;  // within its window
  PhysicalSize size;
  bool devtools = false;  // whether the webview's settings allow developer tools
};

class WindowQueries {
 public:
  virtual ~WindowQueries() = default;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual std::optional<WindowFacts> window(std::string_view label) const = 0;
  virtual std::vector<MonitorInfo> monitors() const = 0;
  virtual std::optional<MonitorInfo> primary_monitor() const = 0;
  // Physical screen coordinates of the pointer.
  virtual std::pair<double, double> cursor_position() const = 0;
  virtual void set_maximized(std::string_view label, bool maximized) = 0;

  virtual std::vector<WebviewFacts> webviews() const = 0;
  virtual void toggle_devtools(std::string_view webview_label) = 0;
};

nlohmann::json to_json(const PhysicalSize& s);
nlohmann::json to_json(const PhysicalPosition& p);
nlohmann::json to_json(const MonitorInfo& m);
std::string_view theme_name(Theme t);

// The monitor whose area holds the physical point, if any.
std::optional<MonitorInfo> monitor_at(const std::vector<MonitorInfo>& monitors, double x, double y);

}  // namespace qm::shell::core
