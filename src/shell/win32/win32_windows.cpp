/*
 * Answers the core's window, monitor and webview queries from the live Win32 state of the
 * WindowSet's windows, read fresh on every call. Sizes and positions are physical pixels. Scale
 * factors are the DPI divided by the 96 default. monitor_info is the one description of a monitor,
 * used by window, monitors and primary_monitor. Only set_maximized and toggle_devtools change
 * anything; the rest only read.
 */
#include "shell/win32/win32_windows.hpp"

#include <shellscalingapi.h>

#include <algorithm>

#include "platform/windows/win32/text.hpp"
#include "shell/win32/system_theme.hpp"

namespace qm::shell::win32 {

namespace {

// 144 DPI gives 1.5; 96 gives 1.0.
double scale_of(UINT dpi) {
  return static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI;
}

core::PhysicalSize size_of(const RECT& r) {
  // An inverted or empty rectangle clamps to 0 rather than wrapping to a huge unsigned value.
  return {static_cast<std::uint32_t>(std::max<LONG>(0, r.right - r.left)),
          static_cast<std::uint32_t>(std::max<LONG>(0, r.bottom - r.top))};
}

core::PhysicalPosition corner_of(const RECT& r) {
  return {r.left, r.top};
}

bool has_style(HWND hwnd, LONG_PTR bits) {
  return (GetWindowLongPtrW(hwnd, GWL_STYLE) & bits) == bits;
}

bool closable(HWND hwnd) {
  HMENU menu = GetSystemMenu(hwnd, FALSE);
  // A window without a system menu counts as closable.
  if (!menu) return true;
  const UINT state = GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND);
  // GetMenuState returns -1 when there is no close item, which also counts as closable. Only a
  // grayed or disabled close item makes the window not closable.
  return state == static_cast<UINT>(-1) || !(state & (MF_GRAYED | MF_DISABLED));
}

// A window without a caption that covers its whole monitor.
bool fills_monitor(HWND hwnd, const RECT& outer) {
  if (has_style(hwnd, WS_CAPTION)) return false;
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (!GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi)) return false;
  // Only an exact match of the outer rectangle with the nearest monitor counts. A window one pixel
  // short is not fullscreen.
  return EqualRect(&mi.rcMonitor, &outer);
}

}  // namespace

core::MonitorInfo monitor_info(HMONITOR monitor) {
  MONITORINFOEXW mi{};
  mi.cbSize = sizeof mi;
  core::MonitorInfo info;
  // When the monitor cannot be read, a default-constructed MonitorInfo comes back.
  if (!GetMonitorInfoW(monitor, &mi)) return info;
  info.name = platform::windows::to_utf8(mi.szDevice);
  info.size = size_of(mi.rcMonitor);
  info.position = corner_of(mi.rcMonitor);
  info.work_size = size_of(mi.rcWork);
  info.work_position = corner_of(mi.rcWork);
  UINT dpi_x = USER_DEFAULT_SCREEN_DPI, dpi_y = USER_DEFAULT_SCREEN_DPI;
  // A failed DPI query falls back to 96, giving scale 1.0. Only the horizontal DPI is used.
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) {
    dpi_x = USER_DEFAULT_SCREEN_DPI;
  }
  info.scale_factor = scale_of(dpi_x);
  return info;
}

std::vector<std::string> Win32Windows::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& e : windows_.entries()) labels.push_back(e.settings.label);
  return labels;
}

std::optional<core::WindowFacts> Win32Windows::window(std::string_view label) const {
  const WindowSet::Entry* e = windows_.entry(label);
  if (!e) return std::nullopt;
  HWND hwnd = e->hwnd;
  core::WindowFacts f;
  const int length = GetWindowTextLengthW(hwnd);
  // The buffer has one extra character for the terminating null. It is then cut to the count
  // actually copied, which can be shorter if the title changed between the two calls.
  std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
  title.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, title.data(), length + 1)));
  f.title = platform::windows::to_utf8(title);

  RECT client{}, outer{};
  GetClientRect(hwnd, &client);
  GetWindowRect(hwnd, &outer);
  POINT origin{0, 0};
  // The client area's top-left corner in screen coordinates gives the inner position.
  ClientToScreen(hwnd, &origin);
  f.inner_size = size_of(client);
  f.inner_position = {origin.x, origin.y};
  f.outer_size = size_of(outer);
  f.outer_position = corner_of(outer);
  f.scale_factor = scale_of(GetDpiForWindow(hwnd));
  f.theme = window_theme(e->settings);
  f.monitor = monitor_info(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
  f.activity_name = e->settings.activity_name;

  // WS_EX_TOPMOST set means the window is always on top.
  f.always_on_top = GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST;
  f.closable = closable(hwnd);
  f.decorated = has_style(hwnd, WS_CAPTION);
  f.enabled = IsWindowEnabled(hwnd);
  f.focused = GetForegroundWindow() == hwnd;
  f.fullscreen = fills_monitor(hwnd, outer);
  f.resizable = has_style(hwnd, WS_THICKFRAME);
  // As on Linux: the maximise button goes with resizing; a window without a frame keeps its
  // settings' word.
  f.maximizable = e->settings.maximizable && f.resizable;
  // A window with a caption reports its minimise box. A window without one reports what its
  // settings asked for.
  f.minimizable = f.decorated ? has_style(hwnd, WS_MINIMIZEBOX) : e->settings.minimizable;
  f.maximized = IsZoomed(hwnd);
  f.minimized = IsIconic(hwnd);
  f.visible = IsWindowVisible(hwnd);
  return f;
}

std::vector<core::MonitorInfo> Win32Windows::monitors() const {
  std::vector<core::MonitorInfo> all;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM lp) -> BOOL {
        // LPARAM carries the vector's address, so each monitor the enumeration visits is appended
        // in order.
        reinterpret_cast<std::vector<core::MonitorInfo>*>(lp)->push_back(monitor_info(monitor));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

std::optional<core::MonitorInfo> Win32Windows::primary_monitor() const {
  // MONITOR_DEFAULTTOPRIMARY makes the call return the primary monitor even when no monitor
  // contains the point.
  HMONITOR primary = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (!primary) return std::nullopt;
  return monitor_info(primary);
}

std::pair<double, double> Win32Windows::cursor_position() const {
  // The process is aware of each monitor's scale: these are physical pixels already.
  POINT p{0, 0};
  GetCursorPos(&p);
  return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

void Win32Windows::set_maximized(std::string_view label, bool maximized) {
  // An unknown label does nothing.
  if (HWND hwnd = windows_.find(label)) ShowWindow(hwnd, maximized ? SW_MAXIMIZE : SW_RESTORE);
}

std::vector<core::WebviewFacts> Win32Windows::webviews() const {
  std::vector<core::WebviewFacts> all;
  for (const auto& e : windows_.entries()) {
    // A window without content has no webview and is left out.
    if (!e.content) continue;
    // Until the runtime has made the webview it is meant to fill the client area.
    RECT bounds{};
    if (auto b = e.content->bounds()) {
      bounds = *b;
    } else {
      GetClientRect(e.hwnd, &bounds);
    }
    // Each window holds one webview, so the window's label serves as both the webview label and
    // its window label.
    all.push_back({e.settings.label, e.settings.label, corner_of(bounds), size_of(bounds),
                   e.content->devtools()});
  }
  return all;
}

void Win32Windows::toggle_devtools(std::string_view webview_label) {
  // WebView2 can open its developer tools but has no call to close them: the user closes them.
  if (const WindowSet::Entry* e = windows_.entry(webview_label); e && e->content) {
    // An unknown label or a window without content does nothing.
    e->content->open_devtools();
  }
}

}  // namespace qm::shell::win32
