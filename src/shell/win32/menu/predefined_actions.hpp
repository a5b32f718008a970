#pragma once
// What the shell's own menu items do to the window they were chosen in, on Win32.
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell/core/menu_model.hpp"

namespace qm::shell::win32 {

// What a full-screen window goes back to: its place and its frame's style.
struct WindowedState {
  WINDOWPLACEMENT placement{};
  LONG_PTR style = 0;
};

struct PredefinedContext {
  HWND window = nullptr;  // may be null (a tray menu with no window left)
  std::string app_name;
  std::function<void()> quit;
  // Runs an editing command ("copy", "selectAll", ...) in the window's webview.
  std::function<void(HWND, std::string_view)> edit;
  // Where each full-screen window goes back to.
  std::map<HWND, WindowedState>* restore = nullptr;
};

void run_predefined(const core::MenuNode& item, const PredefinedContext& ctx);

}  // namespace qm::shell::win32
