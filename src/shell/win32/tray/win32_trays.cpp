#include "shell/win32/tray/win32_trays.hpp"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>

#include "platform/windows/win32/system_error.hpp"
#include "platform/windows/win32/text.hpp"
#include "shell/core/native_events.hpp"
#include "shell/win32/image/image_handles.hpp"

namespace qm::shell::win32 {

namespace {

constexpr wchar_t kClassName[] = L"QuillmereTray";
constexpr UINT kTrayMessage = WM_APP + 20;
constexpr int kApplicationIcon = 32512;  // the executable's icon group

HINSTANCE this_module() {
  return GetModuleHandleW(nullptr);
}

// The icon shown for a tray icon without an image: the program's own, else the system's.
HICON program_icon() {
  HICON icon = LoadIconW(this_module(), MAKEINTRESOURCEW(kApplicationIcon));
  return icon ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

const char* button_name(UINT event) {
  switch (event) {
    case WM_LBUTTONUP:
      return "Left";
    case WM_MBUTTONUP:
      return "Middle";
    default:
      return "Right";
  }
}

}  // namespace

Win32Trays::Win32Trays(std::shared_ptr<core::EventBus> bus, std::shared_ptr<Win32Menus> menus)
    : bus_(std::move(bus)), menus_(std::move(menus)) {}

Win32Trays::~Win32Trays() {
  remove_all();
  if (hwnd_) DestroyWindow(hwnd_);
}

std::expected<void, std::string> Win32Trays::open() {
  if (hwnd_) return {};
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = this_module();
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);  // fails harmlessly when registered before
  // A hidden top-level window rather than a message-only one: only top-level windows hear that
  // the taskbar was created, and a menu needs a window that can be brought to the foreground.
  hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                          this_module(), this);
  if (!hwnd_) {
    return std::unexpected("cannot put up the tray icon: " +
                           platform::windows::last_io_error().display());
  }
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  return {};
}

NOTIFYICONDATAW Win32Trays::data(const Icon& icon) const {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = hwnd_;
  d.uID = icon.uid;
  d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP | NIF_STATE;
  d.uCallbackMessage = kTrayMessage;
  d.hIcon = icon.hicon ? icon.hicon : program_icon();
  // The notification area shows up to 127 characters of a tooltip.
  const std::wstring tip = platform::windows::to_wide(icon.state.tooltip);
  const std::size_t n = std::min(tip.size(), std::size(d.szTip) - 1);
  std::copy_n(tip.begin(), n, d.szTip);
  d.dwState = icon.state.visible ? 0 : NIS_HIDDEN;
  d.dwStateMask = NIS_HIDDEN;
  return d;
}

void Win32Trays::add(Icon& icon) {
  NOTIFYICONDATAW d = data(icon);
  icon.added = Shell_NotifyIconW(NIM_ADD, &d);
  if (!icon.added) return;
  d.uVersion = NOTIFYICON_VERSION_4;
  icon.version4 = Shell_NotifyIconW(NIM_SETVERSION, &d);
}

std::expected<void, std::string> Win32Trays::show(const core::TrayState& state) {
  if (auto opened = open(); !opened) return opened;
  auto [it, fresh] = icons_.try_emplace(state.id);
  Icon& icon = it->second;
  if (fresh) icon.uid = next_uid_++;
  const bool new_image = fresh || icon.state.icon != state.icon;
  icon.state = state;
  HICON old = nullptr;
  if (new_image) {
    old = std::exchange(
        icon.hicon,
        state.icon ? icon_from_image(state.icon->image, GetSystemMetrics(SM_CXSMICON)) : nullptr);
  }
  if (icon.added) {
    NOTIFYICONDATAW d = data(icon);
    icon.added = Shell_NotifyIconW(NIM_MODIFY, &d);
  }
  // With no notification area yet (or after it went), the icon is put up when a taskbar says
  // it was created, as the desktop's tray hosts pick up icons on other platforms.
  if (!icon.added) add(icon);
  if (old) DestroyIcon(old);
  return {};
}

void Win32Trays::remove(std::string_view id) {
  auto it = icons_.find(id);
  if (it == icons_.end()) return;
  if (it->second.added) {
    NOTIFYICONDATAW d = data(it->second);
    Shell_NotifyIconW(NIM_DELETE, &d);
  }
  if (it->second.hicon) DestroyIcon(it->second.hicon);
  icons_.erase(it);
}

void Win32Trays::remove_all() {
  while (!icons_.empty()) remove(icons_.begin()->first);
}

void Win32Trays::clicked(Icon& icon, UINT event, POINT at) {
  // The menu where the desktop opens one, as tray hosts do for an icon with a menu.
  const bool opens_menu =
      icon.state.menu &&
      (event == WM_CONTEXTMENU || (event == WM_LBUTTONUP && icon.state.menu_on_left_click));
  if (opens_menu) {
    auto menu = icon.state.menu;  // the page may take the icon down meanwhile
    menus_->track(menu, hwnd_, at, "");
    return;
  }
  if (event == WM_CONTEXTMENU) return;  // its click was reported as the button went up
  if (event == WM_RBUTTONUP && icon.state.menu) return;
  bus_->emit(core::native_event::kTrayIconEvent, {{"id", icon.state.id},
                                                  {"type", "Click"},
                                                  {"button", button_name(event)},
                                                  {"buttonState", "Up"},
                                                  {"position", {{"x", at.x}, {"y", at.y}}}});
}

void Win32Trays::on_message(WPARAM wp, LPARAM lp) {
  // Version 4: the event and the icon in lParam, the point in wParam; before it, the icon in
  // wParam and the event in lParam.
  for (auto& [id, icon] : icons_) {
    UINT event = 0;
    POINT at{};
    if (icon.version4 && HIWORD(lp) == icon.uid) {
      event = LOWORD(lp);
      at = {GET_X_LPARAM(wp), GET_Y_LPARAM(wp)};
    } else if (!icon.version4 && wp == icon.uid) {
      event = static_cast<UINT>(lp);
      GetCursorPos(&at);
      // Before version 4 no WM_CONTEXTMENU follows the right button.
      if (event == WM_RBUTTONUP && icon.state.menu) event = WM_CONTEXTMENU;
    } else {
      continue;
    }
    if (event == WM_LBUTTONUP || event == WM_MBUTTONUP || event == WM_RBUTTONUP ||
        event == WM_CONTEXTMENU) {
      clicked(icon, event, at);
    }
    return;
  }
}

LRESULT CALLBACK Win32Trays::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrW(
        hwnd, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  auto* trays = reinterpret_cast<Win32Trays*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (trays && msg == kTrayMessage) {
    trays->on_message(wp, lp);
    return 0;
  }
  if (trays && msg == trays->taskbar_created_ && msg != 0) {
    for (auto& [id, icon] : trays->icons_) trays->add(icon);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace qm::shell::win32
