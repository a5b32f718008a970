#pragma once
// The Win32 backend's answers to the window and webview commands, read from the shell's windows
// as they are now. Window thread only.
#include "shell/core/window_queries.hpp"
#include "shell/win32/window_set.hpp"

namespace qm::shell::win32 {

class Win32Windows final : public core::WindowQueries {
 public:
  // `windows` outlives this object's use: the shell owns both and ends the loop first.
  explicit Win32Windows(const WindowSet& windows) : windows_(windows) {}

  std::vector<std::string> window_labels() const override;
  std::optional<core::WindowFacts> window(std::string_view label) const override;
  std::vector<core::MonitorInfo> monitors() const override;
  std::optional<core::MonitorInfo> primary_monitor() const override;
  std::pair<double, double> cursor_position() const override;
  void set_maximized(std::string_view label, bool maximized) override;
  std::vector<core::WebviewFacts> webviews() const override;
  void toggle_devtools(std::string_view webview_label) override;

 private:
  const WindowSet& windows_;
};

// A monitor as the commands describe it: its device name, areas and scale.
core::MonitorInfo monitor_info(HMONITOR monitor);

}  // namespace qm::shell::win32
