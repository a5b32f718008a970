#pragma once
// Menus as pages build them: a tree of items kept in the page's resource table. The tree is the
// one truth; backends show it (a window's menu bar, a popup, a tray's exported menu) and are told
// when it changes. Used on the window thread only.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/resource_table.hpp"
#include "shell/core/image.hpp"

namespace qm::shell::core {

// "Menu" is the top of a menu bar, popup or tray menu; the rest are its items.
enum class MenuKind { Menu, Normal, Check, Icon, Submenu, Predefined };
std::string_view kind_name(MenuKind k);  // "Menu", "MenuItem", "Check", "Icon", ...
std::optional<MenuKind> kind_from_name(std::string_view name);

// Items whose action is the shell's own. Services, HideOthers, ShowAll and BringAllToFront name
// actions of another platform's application menu: they are kept but shown nowhere here.
enum class Predefined {
  Separator,
  Copy,
  Cut,
  Paste,
  SelectAll,
  Undo,
  Redo,
  Minimize,
  Maximize,
  Fullscreen,
  Hide,
  CloseWindow,
  Quit,
  About,
  Services,
  HideOthers,
  ShowAll,
  BringAllToFront,
};
std::optional<Predefined> predefined_from_name(std::string_view name);
bool shown_here(Predefined p);
// The label and accelerator an item of this kind has unless the page gives its own.
std::string_view default_text(Predefined p);
std::string_view default_accelerator(Predefined p);  // empty: none

enum Modifier : unsigned { kShift = 1, kControl = 2, kAlt = 4, kSuper = 8 };

struct Accelerator {
  unsigned modifiers = 0;
  std::string key;  // an X keysym name: "a", "F5", "plus", "Return"
  bool operator==(const Accelerator&) const = default;
};

// "CmdOrCtrl+Shift+S": modifiers and one key, joined by '+', case-insensitive.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

// '&' marks the next character as the mnemonic ("&&" is a literal '&'); GTK marks it with '_'.
std::string mnemonic_label(std::string_view text);

struct MenuNode : bridge::Resource {
  MenuKind kind = MenuKind::Normal;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  std::shared_ptr<const ImageResource> icon;
  Predefined predefined = Predefined::Separator;
  nlohmann::json about;  // an About item's {name, version, ...}, as the page gave them
  std::vector<std::shared_ptr<MenuNode>> items;  // Menu and Submenu only
  std::uint32_t rid = 0;                         // under which the page holds it

  bool has_items() const { return kind == MenuKind::Menu || kind == MenuKind::Submenu; }
  // Whether `other` is this node or lies anywhere below it.
  bool contains(const MenuNode& other) const;
  // The first item below this one with `id`, depth first.
  std::shared_ptr<MenuNode> find(std::string_view item_id) const;
};

// [rid, kind], as pages address items.
nlohmann::json item_ref(const MenuNode& n);

// A fresh id for an item the page gave none: unique in this process.
std::string next_menu_id();

}  // namespace qm::shell::core
