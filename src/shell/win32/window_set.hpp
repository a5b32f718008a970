#pragma once
// The shell's windows: each made from its settings with its webview, shown, hidden and shown
// again, and the end of the loop when the last one closes. Window thread only.
#include <windows.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/window_settings.hpp"
#include "shell/win32/webview_loader.hpp"

namespace qm::shell::win32 {

class WindowSet {
 public:
  // default_icon: RGBA rows of the icon of windows without one of their own, icon_size square.
  WindowSet(WebviewLoader loader, std::span<const std::uint8_t> default_icon, int icon_size,
            std::function<void()> on_last_closed);
  ~WindowSet();
  WindowSet(const WindowSet&) = delete;
  WindowSet& operator=(const WindowSet&) = delete;

  // The window, then its webview. Without a WebView2 Runtime the user is told once in a task
  // dialog; either way a window whose webview cannot be made is not kept.
  std::expected<void, std::string> create(const config::WindowSettings& s);

  void hide_all();
  void show_all();
  HWND find(std::string_view label) const;

 private:
  struct Entry {
    std::string label;
    HWND hwnd = nullptr;
  };
  void destroyed(HWND hwnd);

  WebviewLoader loader_;
  HICON icon_ = nullptr;
  std::function<void()> on_last_closed_;
  std::vector<Entry> windows_;
  bool told_missing_runtime_ = false;
};

}  // namespace qm::shell::win32
