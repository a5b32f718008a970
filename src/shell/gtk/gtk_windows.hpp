#pragma once
// The GTK backend's answers to the window and webview commands, and the per-window state its
// native events need. Used on the window thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "config/window_settings.hpp"
#include "shell/core/event_bus.hpp"
#include "shell/core/window_queries.hpp"

namespace qm::shell::gtk {

struct FileDrop;

// One window as the commands and native events see it.
struct WindowEntry {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool devtools = false;
  bool maximizable = true;
  bool minimizable = true;
  std::optional<config::Theme> theme;  // the window's own; unset follows the system
  std::optional<std::string> activity_name;
  // Last reported geometry (physical), so moves and resizes are told once.
  core::PhysicalSize last_size;
  core::PhysicalPosition last_position;
  core::Theme last_theme = core::Theme::Light;
  std::shared_ptr<core::EventBus> bus;
  std::unique_ptr<FileDrop> drop;

  WindowEntry();
  ~WindowEntry();
};

class GtkWindows final : public core::WindowQueries {
 public:
  WindowEntry* add(const config::WindowSettings& s, GtkWindow* window, WebKitWebView* view);
  void remove(std::string_view label);
  WindowEntry* find(std::string_view label) const;
  const std::vector<std::unique_ptr<WindowEntry>>& entries() const { return entries_; }

  std::vector<std::string> window_labels() const override;
  std::optional<core::WindowFacts> window(std::string_view label) const override;
  std::vector<core::MonitorInfo> monitors() const override;
  std::optional<core::MonitorInfo> primary_monitor() const override;
  std::pair<double, double> cursor_position() const override;
  void set_maximized(std::string_view label, bool maximized) override;
  std::vector<core::WebviewFacts> webviews() const override;
  void toggle_devtools(std::string_view webview_label) override;

 private:
  std::vector<std::unique_ptr<WindowEntry>> entries_;
};

// The theme a window shows: its own if set, else the system's (GTK_THEME, then GtkSettings).
core::Theme window_theme(const WindowEntry& w);
core::PhysicalSize inner_size(const WindowEntry& w);
core::PhysicalPosition outer_position(const WindowEntry& w);

}  // namespace qm::shell::gtk
