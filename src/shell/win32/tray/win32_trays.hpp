#pragma once
// Tray icons in the notification area (Shell_NotifyIconW, version 4), all reporting to one hidden
// window of their own; put up again when the taskbar starts anew. A click opens the icon's menu
// where the desktop would (right, or left when the state asks), else goes to the event bus as a
// tray event, as on every backend. Window thread only.
#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "shell/core/event_bus.hpp"
#include "shell/core/tray_platform.hpp"
#include "shell/win32/menu/win32_menus.hpp"

namespace qm::shell::win32 {

class Win32Trays final : public core::TrayPlatform {
 public:
  Win32Trays(std::shared_ptr<core::EventBus> bus, std::shared_ptr<Win32Menus> menus);
  ~Win32Trays() override;
  Win32Trays(const Win32Trays&) = delete;
  Win32Trays& operator=(const Win32Trays&) = delete;

  std::expected<void, std::string> show(const core::TrayState& state) override;
  void remove(std::string_view id) override;
  // Takes every icon down (at exit: the notification area would keep them until hovered).
  void remove_all();

  // The window the icons report to (nullptr before the first icon); its icon ids count from 1.
  HWND window() const { return hwnd_; }

 private:
  struct Icon {
    core::TrayState state;
    UINT uid = 0;
    HICON hicon = nullptr;  // ours to destroy; nullptr when the program's icon is shown
    bool added = false;     // the notification area has it
    bool version4 = false;  // it reports in version 4's form
  };

  std::expected<void, std::string> open();
  NOTIFYICONDATAW data(const Icon& icon) const;
  void add(Icon& icon);
  void clicked(Icon& icon, UINT event, POINT at);
  void on_message(WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  std::shared_ptr<core::EventBus> bus_;
  std::shared_ptr<Win32Menus> menus_;
  HWND hwnd_ = nullptr;
  UINT taskbar_created_ = 0;
  UINT next_uid_ = 1;
  std::map<std::string, Icon, std::less<>> icons_;
};

}  // namespace qm::shell::win32
