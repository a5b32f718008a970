#pragma once
// Reading menu items from what pages send: the options of a new item, and the entries of an
// `items` list. Every item made here is added to the page's resource table.
#include <expected>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/resource_table.hpp"
#include "shell/core/menu_model.hpp"

namespace qm::shell::core {

// Levels of `items` one set of options may nest: menus deeper than this are of no use, and
// reading them costs stack.
inline constexpr int kMaxMenuDepth = 64;

// A new item of `kind` from its options {id, text, enabled, checked, accelerator, icon, items,
// item}; null options are empty ones. Fails with the reason only.
std::expected<std::shared_ptr<MenuNode>, std::string> make_menu_node(MenuKind kind,
                                                                     const nlohmann::json& options,
                                                                     bridge::ResourceTable& table);

// One entry of an `items` list: an item's rid, a [rid, kind] pair, or the options of a new item
// (with an optional `kind`; otherwise `item` makes a Predefined, `items` a Submenu, `checked` a
// Check, `icon` an Icon, and anything else a MenuItem).
std::expected<std::shared_ptr<MenuNode>, std::string> menu_item_entry(const nlohmann::json& entry,
                                                                      bridge::ResourceTable& table);

// [rid, kind] under which the page reaches `node`, adding it again if the page had closed it.
nlohmann::json page_ref(const std::shared_ptr<MenuNode>& node, bridge::ResourceTable& table);

// A menu bar with the usual application, edit and window menus.
std::shared_ptr<MenuNode> default_menu(std::string_view app_name, bridge::ResourceTable& table);

}  // namespace qm::shell::core
