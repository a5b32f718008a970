#pragma once
// The shell's windows: each made from its settings with its webview, shown, hidden and shown
// again, and the end of the loop when the last one closes. Window thread only.
#include <windows.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/window_settings.hpp"
#include "shell/win32/webview_loader.hpp"

namespace qm::shell::win32 {

// What a window hosts once the runtime is found (its webview); it goes with the window.
class WindowContent {
 public:
  virtual ~WindowContent() = default;
  // Releases the objects the window's pages keep; how many there were.
  virtual std::size_t release_resources() { return 0; }
  // The webview's bounds in the window's client area (physical pixels), once it has them.
  virtual std::optional<RECT> bounds() const { return std::nullopt; }
  // Whether the webview's settings allow developer tools, and opening them.
  virtual bool devtools() const { return false; }
  virtual void open_devtools() {}
  // Runs one of the page's editing commands ("copy", "selectAll", ...) where its focus is.
  virtual void run_editing_command(std::string_view) {}
};

// Makes the content of a new window; none when the runtime's client step alone is the test.
using ContentMaker = std::function<std::expected<std::unique_ptr<WindowContent>, std::string>(
    HWND, const config::WindowSettings&)>;

class WindowSet {
 public:
  // default_icon: RGBA rows of the icon of windows without one of their own, icon_size square.
  WindowSet(WebviewLoader loader, std::span<const std::uint8_t> default_icon, int icon_size,
            std::function<void()> on_last_closed, ContentMaker make_content = {});
  ~WindowSet();
  WindowSet(const WindowSet&) = delete;
  WindowSet& operator=(const WindowSet&) = delete;

  // The window, then its webview. Without a WebView2 Runtime the user is told once in a task
  // dialog; either way a window whose webview cannot be made is not kept.
  std::expected<void, std::string> create(const config::WindowSettings& s);

  void hide_all();
  // Every page's objects, in every window; how many there were.
  std::size_t release_resources();
  void show_all();
  HWND find(std::string_view label) const;
  void run_editing_command(HWND hwnd, std::string_view command);

  struct Entry {
    config::WindowSettings settings;
    HWND hwnd = nullptr;
    std::unique_ptr<WindowContent> content;
  };
  // The windows in the order they were made.
  const std::vector<Entry>& entries() const { return windows_; }
  const Entry* entry(std::string_view label) const;

 private:
  void destroyed(HWND hwnd);

  WebviewLoader loader_;
  ContentMaker make_content_;
  HICON icon_ = nullptr;
  std::function<void()> on_last_closed_;
  std::vector<Entry> windows_;
  bool told_missing_runtime_ = false;
};

}  // namespace qm::shell::win32
