/*
 * Carries out the shell's predefined menu items for a window. run_predefined switches on the item:
 * it sends editing commands to the context's edit callback, changes the window's show state or
 * posts WM_CLOSE, calls quit, toggles full screen, or shows an about box. Full screen keeps each
 * window's former placement and style in the map the context points to, so a second toggle undoes
 * the first. Each action does nothing when the window, callback or map it needs is absent.
 */
#include "shell/win32/menu/predefined_actions.hpp"

#include "platform/windows/win32/text.hpp"

namespace qm::shell::win32 {

namespace {

using core::Predefined;

void edit(const PredefinedContext& ctx, std::string_view command) {
  if (ctx.window && ctx.edit) ctx.edit(ctx.window, command);
}

// Full screen: the window without its frame over its monitor; again, back where it was with the
// frame it had (a fixed-size or frameless window stays so).
void toggle_fullscreen(HWND w, std::map<HWND, WindowedState>& restore) {
  // Read before any change, so the style saved on entering full screen is the framed one.
  const LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
  if (auto it = restore.find(w); it != restore.end()) {
    SetWindowLongPtrW(w, GWL_STYLE, it->second.style);
    SetWindowPlacement(w, &it->second.placement);
    // SWP_FRAMECHANGED makes the system recompute the frame for the restored style. The zero
    // position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE.
    SetWindowPos(w, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    restore.erase(it);
    return;
  }
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetWindowPlacement(w, &placement) ||
      !GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &monitor)) {
    // If either query fails, the window is left as it was and nothing is stored, so the next
    // toggle tries to enter full screen again.
    return;
  }
  restore[w] = {placement, style};
  // Clearing only the WS_OVERLAPPEDWINDOW bits leaves every other style bit in place.
  SetWindowLongPtrW(w, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
  const RECT r = monitor.rcMonitor;
  SetWindowPos(w, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

// Returns a string field of the item's about object. It returns empty when about is not an object,
// or the field is missing or not a string.
std::string about_text(const core::MenuNode& item, const char* key) {
  if (!item.about.is_object()) return {};
  auto it = item.about.find(key);
  return it != item.about.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void show_about(const core::MenuNode& item, const PredefinedContext& ctx) {
  std::string name = about_text(item, "name");
  if (name.empty()) name = ctx.app_name;
  std::string text = name;
  if (std::string v = about_text(item, "version"); !v.empty()) text += " " + v;
  for (const char* key : {"comments", "copyright", "website", "license"}) {
    if (std::string v = about_text(item, key); !v.empty()) text += "\n\n" + v;
  }
  using platform::windows::to_wide;
  MessageBoxW(ctx.window, to_wide(text).c_str(), to_wide("About " + name).c_str(),
              MB_OK | MB_ICONINFORMATION);
}

}  // namespace

void run_predefined(const core::MenuNode& item, const PredefinedContext& ctx) {
  HWND w = ctx.window;
  switch (item.predefined) {
    case Predefined::Copy:
      return edit(ctx, "copy");
    case Predefined::Cut:
      return edit(ctx, "cut");
    case Predefined::Paste:
      return edit(ctx, "paste");
    case Predefined::SelectAll:
      return edit(ctx, "selectAll");
    case Predefined::Undo:
      return edit(ctx, "undo");
    case Predefined::Redo:
      return edit(ctx, "redo");
    case Predefined::Minimize:
      if (w) ShowWindow(w, SW_MINIMIZE);
      return;
    case Predefined::Maximize:
      if (w) ShowWindow(w, IsZoomed(w) ? SW_RESTORE : SW_MAXIMIZE);
      return;
    case Predefined::Fullscreen:
      if (w && ctx.restore) toggle_fullscreen(w, *ctx.restore);
      return;
    case Predefined::Hide:
      if (w) ShowWindow(w, SW_HIDE);
      return;
    case Predefined::CloseWindow:
      if (w) PostMessageW(w, WM_CLOSE, 0, 0);
      return;
    case Predefined::Quit:
      if (ctx.quit) ctx.quit();
      return;
    case Predefined::About:
      return show_about(item, ctx);
    default:  // a separator, and the items of another platform's application menu
      return;
  }
}

}  // namespace qm::shell::win32
