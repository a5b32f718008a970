/*
 * Builds Win32 menus from the shell's menu tree and routes their commands back. Each window with a
 * bar has a Bar holding its root node and Built handles. fill walks the tree, gives each leaf a
 * command id recorded in items_, and collects accelerator rows and icon bitmaps; release frees
 * them all again. A subclass on each bar's window turns WM_COMMAND for a known id into activate,
 * which flips check marks, runs predefined actions or emits a menu event. Popups are posted to the
 * loop and run by track, and a change to any node rebuilds each bar whose tree contains it.
 */
#include "shell/win32/menu/win32_menus.hpp"

#include <commctrl.h>

#include <algorithm>
#include <cmath>

#include "platform/windows/win32/text.hpp"
#include "shell/core/accelerator_text.hpp"
#include "shell/core/menu_events.hpp"
#include "shell/win32/image/image_handles.hpp"
#include "shell/win32/menu/accelerator_keys.hpp"
#include "shell/win32/menu/predefined_actions.hpp"

namespace qm::shell::win32 {

using core::MenuKind;
using core::MenuNode;

namespace {

constexpr UINT_PTR kSubclassId = 0x514d;  // the menus' own subclass of a window with a menu bar
constexpr WORD kLastId = 0x7fff;          // command ids 1 to this: beside the system's own

// The small-icon width at the window's DPI, for example 16 at 96 DPI. Item bitmaps are made this
// size.
int icon_size(HWND hwnd) {
  return GetSystemMetricsForDpi(SM_CXSMICON, GetDpiForWindow(hwnd));
}

}  // namespace

Win32Menus::Win32Menus(MenuHost host, std::shared_ptr<core::EventBus> bus)
    : host_(std::move(host)), bus_(std::move(bus)) {}

Win32Menus::~Win32Menus() {
  for (auto& bar : bars_) {
    RemoveWindowSubclass(bar->hwnd, subclass_proc, kSubclassId);
    SetMenu(bar->hwnd, nullptr);  // its bitmaps go now
    // The subclass is removed first, so no command reaches this object while its menus are being
    // freed.
    release(bar->built);
  }
}

std::vector<std::string> Win32Menus::window_labels() const {
  return host_.labels();
}

// Hands out ids round-robin from the last one given, skipping ids still in items_. Each id is
// tried at most once, so a full table gives none.
std::optional<WORD> Win32Menus::next_id() {
  for (WORD tried = 0; tried < kLastId; ++tried) {
    // last_id_ % kLastId + 1 maps 0 to 1, 32766 to 32767 and 32767 back to 1.
    last_id_ = static_cast<WORD>(last_id_ % kLastId + 1);
    if (!items_.contains(last_id_)) return last_id_;
  }
  return std::nullopt;
}

void Win32Menus::fill(HMENU menu, const MenuNode& node, const std::string& window, int size,
                      Built& built, std::vector<ACCEL>& accels) {
  for (const auto& item : node.items) {
    // Predefined items this platform does not show are skipped. A separator becomes a plain
    // separator without an id.
    if (item->kind == MenuKind::Predefined) {
      if (!core::shown_here(item->predefined)) continue;
      if (item->predefined == core::Predefined::Separator) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        continue;
      }
    }
    std::wstring label =
        platform::windows::to_wide(core::menu_label(item->text, item->accelerator));
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_ID;
    info.fType = MFT_STRING;
    info.dwTypeData = label.data();
    info.fState = item->enabled ? MFS_ENABLED : MFS_DISABLED;
    if (item->kind == MenuKind::Check && item->checked) info.fState |= MFS_CHECKED;
    // A submenu takes no command id. Its items are filled recursively into the same Built and the
    // same accelerator list.
    if (item->kind == MenuKind::Submenu) {
      info.fMask |= MIIM_SUBMENU;
      info.hSubMenu = CreatePopupMenu();
      fill(info.hSubMenu, *item, window, size, built, accels);
    } else {
      auto id = next_id();
      if (!id) continue;  // 32767 items shown at once: the rest are left out
      // items_ maps the id back to the node and the window label, for both WM_COMMAND and a
      // popup's returned id.
      items_[*id] = {item, window};
      built.ids.push_back(*id);
      info.wID = *id;
      if (item->accelerator) {
        // Only leaves get accelerator rows. A key accelerator_row cannot express is left out of
        // the table.
        if (auto row = accelerator_row(*item->accelerator, *id)) accels.push_back(*row);
      }
    }
    if (item->icon) {
      if (HBITMAP bitmap = bitmap_from_image(item->icon->image, size)) {
        built.bitmaps.push_back(bitmap);
        info.fMask |= MIIM_BITMAP;
        info.hbmpItem = bitmap;
      }
    }
    // Passing the current item count with TRUE (by position) appends the item at the end.
    InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
  }
}

Win32Menus::Built Win32Menus::build(const std::shared_ptr<MenuNode>& root, HMENU menu,
                                    const std::string& window, int size) {
  Built built;
  built.menu = menu;
  std::vector<ACCEL> accels;
  fill(menu, *root, window, size, built, accels);
  // A menu without expressible accelerators gets no table, so accel stays null.
  if (!accels.empty())
    built.accel = CreateAcceleratorTableW(accels.data(), static_cast<int>(accels.size()));
  return built;
}

void Win32Menus::release(Built& built) {
  // The ids go back to next_id for reuse.
  for (WORD id : built.ids) items_.erase(id);
  if (built.menu) DestroyMenu(built.menu);  // and its submenus
  if (built.accel) DestroyAcceleratorTable(built.accel);
  for (HBITMAP b : built.bitmaps) DeleteObject(b);
  // Reset, so releasing the same Built again does nothing.
  built = {};
}

void Win32Menus::show_bar(Bar& bar) {
  // The old handles live until the new menu is set, so the window never holds a destroyed menu.
  // Because the old ids are still in items_ during the build, the new items take different ids.
  Built old = std::exchange(bar.built, {});
  bar.built = build(bar.root, CreateMenu(), bar.window, icon_size(bar.hwnd));
  SetMenu(bar.hwnd, bar.built.menu);
  DrawMenuBar(bar.hwnd);
  release(old);
}

std::expected<void, std::string> Win32Menus::set_window_menu(std::string_view window,
                                                             std::shared_ptr<MenuNode> menu) {
  HWND hwnd = host_.find(window);
  if (!hwnd) return std::unexpected("window `" + std::string(window) + "` not found");
  auto bar = std::ranges::find(bars_, hwnd, [](const auto& b) { return b->hwnd; });
  if (bar == bars_.end()) {
    // The subclass is added once per window, with its first menu. Its reference data is this
    // object, which subclass_proc reads back.
    if (!SetWindowSubclass(hwnd, subclass_proc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
      return std::unexpected("cannot give window `" + std::string(window) + "` a menu");
    // Bars are held by unique_ptr, so each Bar keeps its address as bars_ grows.
    bars_.push_back(std::make_unique<Bar>(Bar{hwnd, std::string(window), nullptr, {}}));
    bar = std::prev(bars_.end());
  }
  (*bar)->root = std::move(menu);
  show_bar(**bar);
  return {};
}

std::expected<void, std::string> Win32Menus::popup(std::shared_ptr<MenuNode> menu,
                                                   std::string_view window,
                                                   std::optional<core::MenuPoint> at) {
  HWND hwnd = host_.find(window);
  if (!hwnd) return std::unexpected("window `" + std::string(window) + "` not found");
  if (!IsWindowVisible(hwnd))
    return std::unexpected("window `" + std::string(window) + "` is not shown");
  POINT point{};
  if (at) {
    // Points come in 96-DPI units. At 144 DPI the scale is 1.5, so (10, 20) becomes client pixels
    // (15, 30) before conversion to screen coordinates.
    const double scale = GetDpiForWindow(hwnd) / 96.0;
    point = {std::lround(at->x * scale), std::lround(at->y * scale)};
    ClientToScreen(hwnd, &point);
  } else {
    GetCursorPos(&point);
  }
  // The task holds only a weak pointer, so it does nothing if this object is gone by the time it
  // runs. It also rechecks that the window still exists.
  auto open = [weak = weak_from_this(), menu = std::move(menu), hwnd, point,
               label = std::string(window)] {
    if (auto self = weak.lock(); self && IsWindow(hwnd)) self->track(menu, hwnd, point, label);
  };
  if (!host_.post(std::move(open)))
    return std::unexpected("the menu could not be shown: the event loop has ended");
  return {};
}

void Win32Menus::track(const std::shared_ptr<MenuNode>& menu, HWND owner, POINT at,
                       std::string_view window) {
  Built built = build(menu, CreatePopupMenu(), std::string(window), icon_size(owner));
  // A menu of a window in the background would not close on a click elsewhere.
  SetForegroundWindow(owner);
  // With TPM_RETURNCMD the chosen id is returned instead of sent as WM_COMMAND; 0 means nothing
  // was chosen.
  const auto chosen = static_cast<WORD>(
      TrackPopupMenuEx(built.menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN,
                       at.x, at.y, owner, nullptr));
  PostMessageW(owner, WM_NULL, 0, 0);
  std::optional<Item> item;
  // The item is copied before release erases its id. activate runs only after release, since it
  // may rebuild menus.
  if (auto it = items_.find(chosen); chosen && it != items_.end()) item = it->second;
  release(built);
  if (item && item->node->enabled) activate(*item->node, item->window);
}

void Win32Menus::refresh(const MenuNode& changed) {
  // Rebuilds a whole bar when its tree holds the changed node. Popups are built fresh on each open
  // and need no refresh.
  for (auto& bar : bars_)
    if (bar->root && bar->root->contains(changed)) show_bar(*bar);
}

void Win32Menus::item_changed(const MenuNode& item) {
  refresh(item);
}

void Win32Menus::items_changed(const MenuNode& menu) {
  refresh(menu);
}

bool Win32Menus::translate_accelerator(MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  // A table belongs to the top-level window, so a key pressed in a child window still finds its
  // bar's table.
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  for (const auto& bar : bars_) {
    if (bar->hwnd == root && bar->built.accel)
      return TranslateAcceleratorW(root, bar->built.accel, &msg) != 0;
  }
  return false;
}

void Win32Menus::activate(MenuNode& item, std::string_view window) {
  if (item.kind == MenuKind::Check) {
    // A Windows menu leaves the mark as it was: the tree is flipped, and every menu shows it.
    item.checked = !item.checked;
    refresh(item);
  }
  if (item.kind == MenuKind::Predefined) {
    HWND w = host_.find(window);
    // With no such window, as for the tray menu's "", the host's first window is used, if it has
    // any.
    if (!w) {
      auto labels = host_.labels();
      if (!labels.empty()) w = host_.find(labels.front());
    }
    run_predefined(item, {w, host_.app_name, host_.quit, host_.edit, &restore_});
    return;
  }
  core::emit_menu_event(*bus_, item.id, window);
}

void Win32Menus::command(WORD id) {
  auto it = items_.find(id);
  if (it == items_.end()) return;
  Item item = it->second;  // what follows may build the menus again
  if (item.node->enabled) activate(*item.node, item.window);
}

LRESULT CALLBACK Win32Menus::subclass_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                           DWORD_PTR self) {
  auto* menus = reinterpret_cast<Win32Menus*>(self);
  // A menu item's (0) or an accelerator's (1) command; controls send theirs with their handle.
  if (msg == WM_COMMAND && lp == 0 && HIWORD(wp) <= 1 && menus->items_.contains(LOWORD(wp))) {
    menus->command(LOWORD(wp));
    return 0;
  }
  if (msg == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, subclass_proc, kSubclassId);
    std::erase_if(menus->bars_, [&](const auto& bar) {
      if (bar->hwnd != hwnd) return false;
      // Nulling the menu keeps release from destroying it a second time. Its ids, accelerator
      // table and bitmaps are still freed.
      bar->built.menu = nullptr;  // the system destroys a window's menu with it
      menus->release(bar->built);
      return true;
    });
    // A full-screen window's saved state goes with it.
    menus->restore_.erase(hwnd);
  }
  return DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace qm::shell::win32
