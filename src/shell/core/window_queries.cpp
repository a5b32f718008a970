/*
 * Turns sizes, positions and monitors into JSON with camelCase keys and names the theme. It also
 * finds which monitor holds a physical point by testing each monitor's rectangle in list order.
 */
#include "shell/core/window_queries.hpp"

namespace qm::shell::core {

nlohmann::json to_json(const PhysicalSize& s) {
  return {{"width", s.width}, {"height", s.height}};
}

nlohmann::json to_json(const PhysicalPosition& p) {
  return {{"x", p.x}, {"y", p.y}};
}

nlohmann::json to_json(const MonitorInfo& m) {
  // The name becomes null when it is absent; the work area nests its own position and size.
  return {{"name", m.name ? nlohmann::json(*m.name) : nlohmann::json(nullptr)},
          {"size", to_json(m.size)},
          {"position", to_json(m.position)},
          {"workArea", {{"position", to_json(m.work_position)}, {"size", to_json(m.work_size)}}},
          {"scaleFactor", m.scale_factor}};
}

std::string_view theme_name(Theme t) {
  // Every value other than Dark is named "light".
  return t == Theme::Dark ? "dark" : "light";
}

std::optional<MonitorInfo> monitor_at(const std::vector<MonitorInfo>& monitors, double x,
                                      double y) {
  // The first monitor in list order wins where monitors overlap. Left and top edges are inclusive,
  // right and bottom exclusive: a monitor at x 0 and 1920 wide holds x 1919.5 but not 1920.
  for (const auto& m : monitors) {
    const double left = m.position.x, top = m.position.y;
    if (x >= left && x < left + m.size.width && y >= top && y < top + m.size.height) return m;
  }
  return std::nullopt;
}

}  // namespace qm::shell::core
