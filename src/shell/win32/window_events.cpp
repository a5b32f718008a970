/*
 * Watches a window by subclassing it with events_proc, whose subclass data is a heap-allocated
 * Watched record. Each watched message becomes a named event on the bus, addressed to the window's
 * label. The record keeps the last reported size, position and theme, so repeated messages emit
 * only real changes. On WM_DESTROY it emits the last event, revokes file dropping, removes the
 * subclass and deletes the record. The file-drop target is registered before subclassing when the
 * settings allow dropping.
 */
#include "shell/win32/window_events.hpp"

#include <commctrl.h>

#include "shell/core/native_events.hpp"
#include "shell/win32/file_drop.hpp"
#include "shell/win32/system_theme.hpp"

namespace qm::shell::win32 {

namespace {

namespace ev = core::native_event;

constexpr UINT_PTR kSubclassId = 0x5158;  // the events' subclass of a window

struct Watched {
  std::string label;
  std::optional<config::Theme> own_theme;
  std::shared_ptr<core::EventBus> bus;
  // Last told geometry (physical), so moves and resizes are told once.
  core::PhysicalSize last_size;
  core::PhysicalPosition last_position;
  core::Theme last_theme = core::Theme::Light;
  FileDropTarget* drop = nullptr;  // registered with OLE, released when the window goes

  void emit(std::string_view event, const nlohmann::json& payload) const {
    bus->emit_to(core::EventTarget::window(label), event, payload);
  }
};

core::PhysicalSize client_size(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  // Not clamped like the query side. A client rectangle has its origin at 0,0, so its extents are
  // not negative.
  return {static_cast<std::uint32_t>(r.right - r.left),
          static_cast<std::uint32_t>(r.bottom - r.top)};
}

core::PhysicalPosition outer_position(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return {r.left, r.top};
}

core::Theme theme_of(const Watched& w) {
  // Settings carrying only the window's own theme let window_theme fall back to the system theme
  // when there is none.
  config::WindowSettings s;
  s.theme = w.own_theme;
  return window_theme(s);
}

void geometry_changed(HWND hwnd, Watched& w) {
  // Without this, minimising would report the iconic size and position as a real resize and move.
  if (IsIconic(hwnd)) return;  // a minimised window keeps its size and place
  const core::PhysicalSize size = client_size(hwnd);
  if (size != w.last_size) {
    w.last_size = size;
    w.emit(ev::kResize, core::to_json(size));
  }
  const core::PhysicalPosition position = outer_position(hwnd);
  if (position != w.last_position) {
    w.last_position = position;
    w.emit(ev::kMove, core::to_json(position));
  }
}

LRESULT CALLBACK events_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  auto* w = reinterpret_cast<Watched*>(data);
  switch (msg) {
    case WM_SIZE:
    case WM_MOVE:
      geometry_changed(hwnd, *w);
      break;
    case WM_ACTIVATE:
      // WA_INACTIVE means focus left; both other activation kinds count as focus.
      w->emit(LOWORD(wp) == WA_INACTIVE ? ev::kBlur : ev::kFocus, nullptr);
      break;
    case WM_DPICHANGED: {
      // The window's own handler takes the suggested rectangle first.
      const LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
      // HIWORD of wParam is the new DPI, so 120 gives scaleFactor 1.25. The size is read after the
      // window has taken the suggested rectangle, so it is already the new one.
      w->emit(ev::kScaleChange,
              {{"scaleFactor", static_cast<double>(HIWORD(wp)) / USER_DEFAULT_SCREEN_DPI},
               {"size", core::to_json(client_size(hwnd))}});
      return r;
    }
    case WM_SETTINGCHANGE:
      // Only theme changes that actually flip the resolved light or dark theme are emitted.
      if (is_theme_change(lp)) {
        const core::Theme now = theme_of(*w);
        if (now != w->last_theme) {
          w->last_theme = now;
          w->emit(ev::kThemeChanged, core::theme_name(now));
        }
      }
      break;
    case WM_CLOSE:
      // Told only: nothing a page may call can keep the window open.
      w->emit(ev::kCloseRequested, nullptr);
      break;
    case WM_DESTROY: {
      w->emit(ev::kDestroyed, nullptr);
      // The webview carries the window's label, so the bus forgets it under the same name.
      w->bus->forget_webview(w->label);
      if (w->drop) revoke_file_drop(hwnd, w->drop);
      // The subclass goes before the record is deleted, so no later message reaches a freed
      // Watched.
      RemoveWindowSubclass(hwnd, events_proc, kSubclassId);
      const LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
      delete w;
      return r;
    }
    default:
      break;
  }
  return DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace

void watch_window_events(HWND hwnd, const config::WindowSettings& s,
                         std::shared_ptr<core::EventBus> bus) {
  // The subclass owns the record from here on. It is deleted at WM_DESTROY, or below if
  // subclassing fails.
  auto* w = new Watched{s.label, s.theme, std::move(bus)};
  w->last_size = client_size(hwnd);
  w->last_position = outer_position(hwnd);
  w->last_theme = theme_of(*w);
  if (s.drag_drop_enabled) {
    w->drop = register_file_drop(hwnd, [bus = w->bus, label = s.label](
                                           std::string_view event, const nlohmann::json& payload) {
      // Drop events are addressed as a webview window rather than with EventTarget::window, unlike
      // the other events.
      bus->emit_to({core::EventTarget::Kind::WebviewWindow, label}, event, payload);
    });
  }
  if (!SetWindowSubclass(hwnd, events_proc, kSubclassId, reinterpret_cast<DWORD_PTR>(w))) {
    if (w->drop) revoke_file_drop(hwnd, w->drop);
    delete w;
  }
}

}  // namespace qm::shell::win32
