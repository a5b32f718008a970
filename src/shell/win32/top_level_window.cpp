/*
 * Creates and shows top-level windows from their settings. create_top_level_window registers the
 * class on first use, turns settings into styles, scales logical sizes by the primary monitor's
 * DPI and fits them to it, then hands a heap WindowState to CreateWindowExW. window_proc takes
 * that state at WM_NCCREATE, uses it for the minimum and maximum track sizes and the destroy
 * callback, and deletes it at WM_NCDESTROY. show_top_level_window is a separate step after
 * creation.
 */
#include "shell/win32/top_level_window.hpp"

#include <shellscalingapi.h>

#include <cmath>
#include <memory>
#include <optional>

#include "platform/windows/win32/system_error.hpp"
#include "platform/windows/win32/text.hpp"
#include "shell/window_fit.hpp"

namespace qm::shell::win32 {

namespace {

constexpr wchar_t kDefaultClass[] = L"QuillmereWindow";
constexpr int kApplicationIcon = 32512;  // the executable's icon group

// What the window procedure needs, owned by the window (freed at WM_NCDESTROY).
struct WindowState {
  std::optional<Extent> minimum;  // logical pixels
  std::optional<Extent> maximum;
  std::function<void()> on_destroyed;
};

// Logical to physical pixels: at 144 DPI, 800 logical becomes lround(800 * 144 / 96) = 1200.
int scaled(double logical, UINT dpi) {
  return static_cast<int>(std::lround(logical * dpi / USER_DEFAULT_SCREEN_DPI));
}

// Nullopt only when neither axis is set; a missing axis takes unset, so min_width 300 alone gives
// {300, 0}. Fractions are cut off by the int conversion.
std::optional<Extent> logical_extent(const std::optional<double>& w, const std::optional<double>& h,
                                     double unset) {
  if (!w && !h) return std::nullopt;
  return Extent{static_cast<int>(w.value_or(unset)), static_cast<int>(h.value_or(unset))};
}

// The size the non-client frame adds for these styles at dpi, found by adjusting an empty
// rectangle; a client size plus this is the outer size.
Extent frame_of(DWORD style, DWORD ex_style, UINT dpi) {
  RECT r{0, 0, 0, 0};
  AdjustWindowRectExForDpi(&r, style, FALSE, ex_style, dpi);
  return {r.right - r.left, r.bottom - r.top};
}

Extent extent_of(const RECT& r) {
  return {r.right - r.left, r.bottom - r.top};
}

DWORD style_of(const config::WindowSettings& s) {
  // Without decorations the window is a captionless popup, still thick-framed when resizable.
  if (!s.decorations) return WS_POPUP | WS_CLIPCHILDREN | (s.resizable ? WS_THICKFRAME : 0);
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  if (s.resizable) style |= WS_THICKFRAME;
  // A maximise box only when resizing is allowed as well.
  if (s.maximizable && s.resizable) style |= WS_MAXIMIZEBOX;
  if (s.minimizable) style |= WS_MINIMIZEBOX;
  return style;
}

DWORD ex_style_of(const config::WindowSettings& s) {
  // A tool window is left off the taskbar; otherwise WS_EX_APPWINDOW puts it there.
  DWORD ex = s.skip_taskbar ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
  if (s.always_on_top) ex |= WS_EX_TOPMOST;
  if (!s.focusable) ex |= WS_EX_NOACTIVATE;
  return ex;
}

// The minimum and maximum outer size for the window's present scale; the minimum never beyond
// its monitor, so a small screen still shows the whole window.
void fill_min_max(HWND hwnd, const WindowState& state, MINMAXINFO* info) {
  const UINT dpi = GetDpiForWindow(hwnd);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  const Extent frame = frame_of(style, ex_style, dpi);
  if (state.minimum) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
    const Extent screen = extent_of(mi.rcMonitor);
    // Only the scaled minimum and the monitor's size less the frame go in; the fitted minimum plus
    // the frame becomes the outer minimum track size.
    const FittedSize fitted =
        fit_window({}, {scaled(state.minimum->width, dpi), scaled(state.minimum->height, dpi)}, {},
                   {screen.width - frame.width, screen.height - frame.height});
    info->ptMinTrackSize = {fitted.minimum.width + frame.width,
                            fitted.minimum.height + frame.height};
  }
  // The maximum is not fitted to the monitor; an axis left unset holds 1e6 logical pixels, far
  // beyond any screen.
  if (state.maximum) {
    info->ptMaxTrackSize = {scaled(state.maximum->width, dpi) + frame.width,
                            scaled(state.maximum->height, dpi) + frame.height};
  }
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null before WM_NCCREATE stores the state and after WM_NCDESTROY clears it, so each use below
  // checks it.
  auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lp);
      // lpCreateParams is the WindowState given to CreateWindowExW; breaking to DefWindowProcW
      // lets creation go on.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_GETMINMAXINFO:
      // The first one comes before WM_NCCREATE, without state.
      if (state) fill_min_max(hwnd, *state, reinterpret_cast<MINMAXINFO*>(lp));
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lp);
      // Taking the system's suggested rectangle keeps the window's logical size on a monitor of
      // another scale; fill_min_max reads the DPI afresh on each call.
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY:
      // Runs while the state still exists; it is freed only at WM_NCDESTROY.
      if (state && state->on_destroyed) state->on_destroyed();
      return 0;
    case WM_NCDESTROY:
      // Cleared before the delete, so a later message finds no state instead of freed memory.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      delete state;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

bool register_class(const std::wstring& name) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // An existing class of this name in the module counts as success and is used as it was
  // registered.
  if (GetClassInfoExW(GetModuleHandleW(nullptr), name.c_str(), &existing)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(kApplicationIcon));
  // The executable's icon group when present, else the stock application icon.
  if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour index plus one is how a class names a system colour brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = name.c_str();
  return RegisterClassExW(&wc) != 0;
}

}  // namespace

void use_monitor_scale() {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

std::expected<HWND, std::string> create_top_level_window(const config::WindowSettings& s,
                                                         HICON icon,
                                                         std::function<void()> on_destroyed) {
  // Settings may name a class of their own; each name is registered once, on first use.
  const std::wstring class_name =
      s.window_classname ? platform::windows::to_wide(*s.window_classname) : kDefaultClass;
  if (!register_class(class_name)) {
    return std::unexpected("cannot register the window class: " +
                           platform::windows::last_io_error().display());
  }

  // The primary monitor: the window is new, so it has no monitor of its own yet.
  HMONITOR monitor = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(monitor, &mi);
  // If GetDpiForMonitor fails the default stays; only the horizontal DPI is used from here on.
  UINT dpi_x = USER_DEFAULT_SCREEN_DPI, dpi_y = USER_DEFAULT_SCREEN_DPI;
  if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) {
    dpi_x = USER_DEFAULT_SCREEN_DPI;
  }
  const UINT dpi = dpi_x;

  const DWORD style = style_of(s);
  const DWORD ex_style = ex_style_of(s);
  const Extent frame = frame_of(style, ex_style, dpi);
  const Extent work = extent_of(mi.rcWork);
  const Extent screen = extent_of(mi.rcMonitor);
  // An unset minimum axis becomes 0 logical pixels.
  const auto minimum = logical_extent(s.min_width, s.min_height, 0);
  // Client sizes are fitted against the work area and the whole monitor, each less the frame; the
  // frame is added back for the outer size CreateWindowExW takes.
  const FittedSize fitted = fit_window(
      {scaled(s.width, dpi), scaled(s.height, dpi)},
      minimum ? Extent{scaled(minimum->width, dpi), scaled(minimum->height, dpi)} : Extent{},
      {work.width - frame.width, work.height - frame.height},
      {screen.width - frame.width, screen.height - frame.height});
  const Extent outer{fitted.size.width + frame.width, fitted.size.height + frame.height};

  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  if (s.center) {
    // Centred in the work area, so the taskbar is left out: a work area 1920 wide from 0 and an
    // outer width 1200 give x = 360.
    x = mi.rcWork.left + (work.width - outer.width) / 2;
    y = mi.rcWork.top + (work.height - outer.height) / 2;
  } else if (s.x && s.y) {
    x = scaled(*s.x, dpi);
    y = scaled(*s.y, dpi);
  }

  // Unset maximum axes become 1e6 logical pixels.
  auto state = std::make_unique<WindowState>(WindowState{
      minimum, logical_extent(s.max_width, s.max_height, 1e6), std::move(on_destroyed)});
  HWND hwnd = CreateWindowExW(
      ex_style, class_name.c_str(), platform::windows::to_wide(s.title).c_str(), style, x, y,
      outer.width, outer.height, nullptr, nullptr, GetModuleHandleW(nullptr), state.get());
  if (!hwnd) {
    return std::unexpected("cannot create the window: " +
                           platform::windows::last_io_error().display());
  }
  state.release();  // the window owns it now
  // Greying the system menu's Close also disables the caption's close box.
  if (!s.closable) EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  // A given icon replaces the class icon at both sizes.
  if (icon) {
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  }
  return hwnd;
}

void show_top_level_window(HWND hwnd, const config::WindowSettings& s) {
  if (!s.visible) return;
  int show = s.focus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE;
  // maximized overrides the focus choice; SW_SHOWMAXIMIZED activates the window.
  if (s.maximized) show = SW_SHOWMAXIMIZED;
  ShowWindow(hwnd, show);
  // Paints at once instead of waiting for the queued WM_PAINT.
  UpdateWindow(hwnd);
}

}  // namespace qm::shell::win32
