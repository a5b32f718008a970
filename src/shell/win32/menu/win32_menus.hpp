#pragma once
// Menus on Win32: a window's menu bar (HMENU) with its accelerator table, popups, and the tray's
// menu, built from the page's menu tree and built again when the tree changes. Clicks go to the
// event bus as menu events, as on every backend. Window thread only.
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/event_bus.hpp"
#include "shell/core/menu_platform.hpp"
#include "shell/win32/menu/predefined_actions.hpp"

namespace qm::shell::win32 {

// What the menus need of the shell: its windows, its loop and the actions of predefined items.
struct MenuHost {
  std::function<std::vector<std::string>()> labels;
  std::function<HWND(std::string_view)> find;        // nullptr: no such window
  std::function<bool(std::function<void()>)> post;   // runs a task on the window thread later
  std::function<void(HWND, std::string_view)> edit;  // an editing command in a webview
  std::function<void()> quit;
  std::string app_name;
};

class Win32Menus final : public core::MenuPlatform,
                         public std::enable_shared_from_this<Win32Menus> {
 public:
  Win32Menus(MenuHost host, std::shared_ptr<core::EventBus> bus);
  ~Win32Menus() override;
  Win32Menus(const Win32Menus&) = delete;
  Win32Menus& operator=(const Win32Menus&) = delete;

  std::vector<std::string> window_labels() const override;
  std::expected<void, std::string> set_window_menu(std::string_view window,
                                                   std::shared_ptr<core::MenuNode> menu) override;
  // Opens the menu from the loop, so the command is answered before the menu's own loop runs.
  std::expected<void, std::string> popup(std::shared_ptr<core::MenuNode> menu,
                                         std::string_view window,
                                         std::optional<core::MenuPoint> at) override;
  void item_changed(const core::MenuNode& item) override;
  void items_changed(const core::MenuNode& menu) override;

  // For the message loop: a key of a menu bar's accelerator table becomes its item's command.
  bool translate_accelerator(MSG& msg);
  // Opens `menu` at a screen point (physical pixels) for `owner` and returns when it closes;
  // a chosen item is handled as chosen in `window` ("" for none: the tray's menu).
  void track(const std::shared_ptr<core::MenuNode>& menu, HWND owner, POINT at,
             std::string_view window);
  // What choosing `item` in `window` does: its action or its event.
  void activate(core::MenuNode& item, std::string_view window);

 private:
  // The handles one built menu holds, and the command ids its items took.
  struct Built {
    HMENU menu = nullptr;
    HACCEL accel = nullptr;
    std::vector<WORD> ids;
    std::vector<HBITMAP> bitmaps;
  };
  struct Bar {
    HWND hwnd = nullptr;
    std::string window;
    std::shared_ptr<core::MenuNode> root;
    Built built;
  };
  struct Item {
    std::shared_ptr<core::MenuNode> node;
    std::string window;
  };

  Built build(const std::shared_ptr<core::MenuNode>& root, HMENU menu, const std::string& window,
              int icon_size);
  void fill(HMENU menu, const core::MenuNode& node, const std::string& window, int icon_size,
            Built& built, std::vector<ACCEL>& accels);
  void release(Built& built);
  void show_bar(Bar& bar);
  void refresh(const core::MenuNode& changed);
  std::optional<WORD> next_id();
  void command(WORD id);
  static LRESULT CALLBACK subclass_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                        DWORD_PTR self);

  MenuHost host_;
  std::shared_ptr<core::EventBus> bus_;
  std::vector<std::unique_ptr<Bar>> bars_;
  std::map<WORD, Item> items_;
  std::map<HWND, WindowedState> restore_;  // full-screen windows' places
  WORD last_id_ = 0;
};

}  // namespace qm::shell::win32
