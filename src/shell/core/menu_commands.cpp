/*
 * Builds the `menu` commands over MenuNode trees kept in the page's resource table, and a
 * MenuPlatform that shows them. Most commands go through on_node, which resolves `rid` to a node,
 * and then check the node's kind with need before acting. Commands that change a node's children
 * tell the platform through items_changed, and those that change one node's own fields through
 * item_changed. Every command runs on the main thread. A node can be named by its rid or by an
 * array whose first element is the rid; `new` and `create_default` answer [rid, id].
 */
#include "shell/core/menu_commands.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "shell/core/menu_options.hpp"

namespace qm::shell::core {

namespace {

using bridge::Command;
using bridge::CommandContext;
using bridge::CommandResult;
using Platform = std::shared_ptr<MenuPlatform>;
using NodeFn = std::function<CommandResult(CommandContext&, const std::shared_ptr<MenuNode>&)>;

// Both 7 and [7, "Check"] name the node with rid 7; elements after the first are not read.
std::expected<std::shared_ptr<MenuNode>, std::string> node_arg(const CommandContext& c,
                                                               std::string_view key) {
  const nlohmann::json& args = c.args().json();
  // A non-object argument set is not searched and falls through to get, which reports the error.
  auto it = args.is_object() ? args.find(key) : args.end();
  // An item is named by its rid or by the [rid, kind] pair the commands answer.
  if (it != args.end() && it->is_array() && !it->empty()) {
    std::uint32_t rid = 0;
    if (!web::read_json((*it)[0], rid))
      return std::unexpected(c.args().error(key, "expected a rid or a [rid, kind] pair"));
    // The resource table decides whether the rid names a MenuNode.
    return c.resources().get<MenuNode>(rid);
  }
  auto rid = c.args().get<std::uint32_t>(key);
  if (!rid) return std::unexpected(rid.error());
  return c.resources().get<MenuNode>(*rid);
}

// A command about the menu or item under `rid`.
Command on_node(std::string name, NodeFn fn) {
  // The `rid` is resolved first, so fn never runs when it names no MenuNode.
  return {std::move(name), Command::Runs::MainThread,
          [fn = std::move(fn)](CommandContext& c) -> CommandResult {
            auto node = node_arg(c, "rid");
            if (!node) return std::unexpected(node.error());
            return fn(c, *node);
          }};
}

// Kinds defaults to initializer_list so calls can pass a braced list such as {MenuKind::Menu,
// MenuKind::Submenu}; arrays and vectors are accepted too. The error names the command and the
// node's kind.
template <class Kinds = std::initializer_list<MenuKind>>
std::expected<void, std::string> need(const CommandContext& c, const MenuNode& n,
                                      const Kinds& kinds) {
  if (std::ranges::find(kinds, n.kind) != std::ranges::end(kinds)) return {};
  return std::unexpected("`" + c.args().command() + "` does not apply to a " +
                         std::string(kind_name(n.kind)));
}

// The `items` argument: one entry or a list of them.
std::expected<std::vector<std::shared_ptr<MenuNode>>, std::string> items_arg(CommandContext& c,
                                                                             const MenuNode& menu) {
  // Read in place, not copied: entries may be large and deeply nested.
  const nlohmann::json& args = c.args().json();
  auto value = args.find("items");  // end() when args is no object
  if (value == args.end())
    return std::unexpected(c.args().get<nlohmann::json>("items").error());  // missing key
  // A lone [rid, kind] pair is one entry, not a list of two.
  const bool pair = value->is_array() && value->size() == 2 && (*value)[1].is_string();
  std::vector<const nlohmann::json*> entries;
  // Any other array is a list of entries; a non-array value is a single entry.
  if (value->is_array() && !pair) {
    for (const auto& entry : *value) entries.push_back(&entry);
  } else {
    entries.push_back(&*value);
  }
  // All entries are resolved and checked before any is inserted, so one bad entry leaves the menu
  // unchanged.
  std::vector<std::shared_ptr<MenuNode>> out;
  for (const nlohmann::json* entry : entries) {
    auto item = menu_item_entry(*entry, c.resources());
    if (!item) return std::unexpected(c.args().error("items", item.error()));
    // An entry that contains the target menu is refused, as inserting it would make the menu hold
    // itself.
    if ((*item)->contains(menu))
      return std::unexpected(c.args().error("items", "a submenu cannot hold itself"));
    out.push_back(std::move(*item));
  }
  return out;
}

Command adder(std::string name, Platform p, bool front, bool at_position) {
  return on_node(std::move(name),
                 [p, front, at_position](CommandContext& c,
                                         const std::shared_ptr<MenuNode>& menu) -> CommandResult {
                   if (auto ok = need(c, *menu, {MenuKind::Menu, MenuKind::Submenu}); !ok)
                     return std::unexpected(ok.error());
                   auto items = items_arg(c, *menu);
                   if (!items) return std::unexpected(items.error());
                   // Prepend inserts at 0 and append at the end; insert with `position` 10 into a
                   // menu of 3 items clamps to 3 and so appends.
                   std::size_t at = front ? 0 : menu->items.size();
                   if (at_position) {
                     auto position = c.args().get<std::size_t>("position");
                     if (!position) return std::unexpected(position.error());
                     at = std::min(*position, menu->items.size());
                   }
                   // Every entry goes in at once, keeping the order given.
                   menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at),
                                      items->begin(), items->end());
                   // The platform hears of the change only after the menu's list is updated.
                   p->items_changed(*menu);
                   return nullptr;
                 });
}

// A getter and a setter of one field of the items of `kinds`.
template <class T, class Kinds>
void field(std::vector<Command>& out, Platform p, std::string get, std::string set, std::string key,
           const Kinds& kinds, T MenuNode::*member) {
  // The kinds are copied into a vector so both lambdas own them, whatever container the caller
  // passed.
  std::vector<MenuKind> allowed(std::ranges::begin(kinds), std::ranges::end(kinds));
  out.push_back(on_node(
      std::move(get),
      [allowed, member](CommandContext& c, const std::shared_ptr<MenuNode>& n) -> CommandResult {
        if (auto ok = need(c, *n, allowed); !ok) return std::unexpected(ok.error());
        // The getter answers the field's current value.
        return (*n).*member;
      }));
  out.push_back(on_node(
      std::move(set), [=](CommandContext& c, const std::shared_ptr<MenuNode>& n) -> CommandResult {
        if (auto ok = need(c, *n, allowed); !ok) return std::unexpected(ok.error());
        // The argument key can differ from the getter's name: `set_enabled` reads `enabled`.
        auto value = c.args().get<T>(key);
        if (!value) return std::unexpected(value.error());
        (*n).*member = std::move(*value);
        // The field is stored before the platform is told, so the platform sees the new value.
        p->item_changed(*n);
        return nullptr;
      }));
}

// Kinds that carry text and an enabled state; kClickable is the same list without Submenu and is
// the set that takes an accelerator.
constexpr std::array kItems = {MenuKind::Normal, MenuKind::Check, MenuKind::Icon, MenuKind::Submenu,
                               MenuKind::Predefined};
constexpr std::array kClickable = {MenuKind::Normal, MenuKind::Check, MenuKind::Icon,
                                   MenuKind::Predefined};

std::expected<std::optional<Accelerator>, std::string> accelerator_arg(const CommandContext& c) {
  auto text = c.args().get_optional<std::string>("accelerator");
  if (!text) return std::unexpected(text.error());
  // With no `accelerator` the result is an empty optional, which set_accelerator stores, removing
  // any accelerator.
  if (!*text) return std::optional<Accelerator>();
  auto parsed = parse_accelerator(**text);
  // Text that parse_accelerator cannot read is reported against the `accelerator` argument.
  if (!parsed) return std::unexpected(c.args().error("accelerator", parsed.error()));
  return std::optional<Accelerator>(std::move(*parsed));
}

std::expected<std::shared_ptr<const ImageResource>, std::string> icon_arg(const CommandContext& c) {
  auto rid = c.args().get_optional<std::uint32_t>("icon");
  if (!rid) return std::unexpected(rid.error());
  // With no `icon` the result is nullptr, and set_icon then stores no icon.
  if (!*rid) return nullptr;
  auto image = c.resources().get<ImageResource>(**rid);
  if (!image) return std::unexpected(image.error());
  return std::shared_ptr<const ImageResource>(std::move(*image));
}

std::expected<std::string, std::string> window_arg(const CommandContext& c) {
  auto window = c.args().get_optional<std::string>("window");
  if (!window) return std::unexpected(window.error());
  // Without `window`, the caller's own window is used.
  return window->value_or(c.caller().window_label);
}

std::expected<std::optional<MenuPoint>, std::string> point_arg(const CommandContext& c) {
  auto at = c.args().get_optional<nlohmann::json>("at");
  if (!at) return std::unexpected(at.error());
  if (!*at) return std::optional<MenuPoint>();
  const nlohmann::json& a = **at;
  // `at` must be an object whose x and y are both numbers; other keys are ignored.
  if (!a.is_object() || !a.contains("x") || !a.contains("y") || !a["x"].is_number() ||
      !a["y"].is_number())
    return std::unexpected(c.args().error("at", "expected {x, y} in logical pixels"));
  // get<double> also takes integer JSON numbers.
  return std::optional<MenuPoint>(MenuPoint{a["x"].get<double>(), a["y"].get<double>()});
}

}  // namespace

std::vector<bridge::Command> menu_commands(Platform p, std::string app_name) {
  std::vector<Command> commands;
  commands.push_back(
      {"new", Command::Runs::MainThread, [](CommandContext& c) -> CommandResult {
         auto kind_text = c.args().get<std::string>("kind");
         if (!kind_text) return std::unexpected(kind_text.error());
         auto kind = kind_from_name(*kind_text);
         // The kind text is checked before the options, so an unknown kind is reported first.
         if (!kind)
           return std::unexpected(c.args().error("kind", "unknown kind `" + *kind_text + "`"));
         // Read in place: the options may be large and deeply nested.
         static const nlohmann::json kNone;
         const nlohmann::json& args = c.args().json();
         auto options = args.find("options");  // end() when args is no object
         auto node = make_menu_node(*kind, options == args.end() ? kNone : *options, c.resources());
         if (!node) return std::unexpected(c.args().error("options", node.error()));
         // The node's rid and id, so the page can address it by either.
         return nlohmann::json::array({(*node)->rid, (*node)->id});
       }});
  commands.push_back(
      {"create_default", Command::Runs::MainThread, [app_name](CommandContext& c) -> CommandResult {
         // default_menu builds the menu for `app_name` using the caller's resource table; this
         // command has no failure path.
         auto menu = default_menu(app_name, c.resources());
         return nlohmann::json::array({menu->rid, menu->id});
       }});
  // The three adders differ only in where the entries go and whether `position` is read.
  commands.push_back(adder("append", p, false, false));
  commands.push_back(adder("prepend", p, true, false));
  commands.push_back(adder("insert", p, false, true));
  commands.push_back(on_node(
      "remove", [p](CommandContext& c, const std::shared_ptr<MenuNode>& m) -> CommandResult {
        if (auto ok = need(c, *m, {MenuKind::Menu, MenuKind::Submenu}); !ok)
          return std::unexpected(ok.error());
        auto item = node_arg(c, "item");
        if (!item) return std::unexpected(item.error());
        // Compares shared pointers, so only the very same node is found, and only among m's direct
        // items.
        auto it = std::ranges::find(m->items, *item);
        if (it == m->items.end()) return std::unexpected("the item is not in this menu");
        m->items.erase(it);
        p->items_changed(*m);
        return nullptr;
      }));
  commands.push_back(on_node(
      "remove_at", [p](CommandContext& c, const std::shared_ptr<MenuNode>& m) -> CommandResult {
        if (auto ok = need(c, *m, {MenuKind::Menu, MenuKind::Submenu}); !ok)
          return std::unexpected(ok.error());
        auto position = c.args().get<std::size_t>("position");
        if (!position) return std::unexpected(position.error());
        // A position past the end answers null and leaves the menu as it is.
        if (*position >= m->items.size()) return nullptr;
        // The local shared_ptr keeps the removed item alive after the erase so page_ref can answer
        // it.
        auto item = m->items[*position];
        m->items.erase(m->items.begin() + static_cast<std::ptrdiff_t>(*position));
        p->items_changed(*m);
        return page_ref(item, c.resources());
      }));
  commands.push_back(
      on_node("items", [](CommandContext& c, const std::shared_ptr<MenuNode>& m) -> CommandResult {
        if (auto ok = need(c, *m, {MenuKind::Menu, MenuKind::Submenu}); !ok)
          return std::unexpected(ok.error());
        auto all = nlohmann::json::array();
        for (const auto& item : m->items) all.push_back(page_ref(item, c.resources()));
        return all;
      }));
  commands.push_back(
      on_node("get", [](CommandContext& c, const std::shared_ptr<MenuNode>& m) -> CommandResult {
        auto id = c.args().get<std::string>("id");
        if (!id) return std::unexpected(id.error());
        auto item = m->find(*id);
        // Null when no item has that id.
        return item ? page_ref(item, c.resources()) : nlohmann::json(nullptr);
      }));

  field(commands, p, "text", "set_text", "text", kItems, &MenuNode::text);
  field(commands, p, "is_enabled", "set_enabled", "enabled", kItems, &MenuNode::enabled);
  // The checked state is read and set only on Check items.
  field(commands, p, "is_checked", "set_checked", "checked", std::array{MenuKind::Check},
        &MenuNode::checked);
  commands.push_back(
      on_node("set_accelerator",
              [p](CommandContext& c, const std::shared_ptr<MenuNode>& n) -> CommandResult {
                // kClickable excludes Submenu, so a submenu takes no accelerator.
                if (auto ok = need(c, *n, kClickable); !ok) return std::unexpected(ok.error());
                auto accelerator = accelerator_arg(c);
                if (!accelerator) return std::unexpected(accelerator.error());
                n->accelerator = std::move(*accelerator);
                p->item_changed(*n);
                return nullptr;
              }));
  commands.push_back(on_node(
      "set_icon", [p](CommandContext& c, const std::shared_ptr<MenuNode>& n) -> CommandResult {
        // Only Icon items take an icon; an `icon` rid must name an ImageResource.
        if (auto ok = need(c, *n, {MenuKind::Icon}); !ok) return std::unexpected(ok.error());
        auto icon = icon_arg(c);
        if (!icon) return std::unexpected(icon.error());
        n->icon = std::move(*icon);
        p->item_changed(*n);
        return nullptr;
      }));

  commands.push_back(
      on_node("set_as_window_menu",
              [p](CommandContext& c, const std::shared_ptr<MenuNode>& m) -> CommandResult {
                if (auto ok = need(c, *m, {MenuKind::Menu}); !ok)
                  return std::unexpected(ok.error());
                auto window = window_arg(c);
                if (!window) return std::unexpected(window.error());
                // The platform's error is passed on unchanged.
                if (auto shown = p->set_window_menu(*window, m); !shown)
                  return std::unexpected(shown.error());
                return nullptr;
              }));
  // There is no application-wide menu bar here: the application's menu is every window's.
  commands.push_back(
      on_node("set_as_app_menu",
              [p](CommandContext& c, const std::shared_ptr<MenuNode>& m) -> CommandResult {
                if (auto ok = need(c, *m, {MenuKind::Menu}); !ok)
                  return std::unexpected(ok.error());
                // Stops at the first window that refuses, leaving windows before it with the menu
                // already set.
                for (const auto& window : p->window_labels())
                  if (auto shown = p->set_window_menu(window, m); !shown)
                    return std::unexpected(shown.error());
                return nullptr;
              }));
  // The help and window menus of another platform's application menu: nothing to mark here, and
  // cross-platform pages call these unconditionally, so they succeed without effect.
  for (const char* name : {"set_as_help_menu_for_nsapp", "set_as_windows_menu_for_nsapp"}) {
    commands.push_back(
        on_node(name, [](CommandContext& c, const std::shared_ptr<MenuNode>& m) -> CommandResult {
          // The kind is still checked, so a wrong kind fails even though nothing is done.
          if (auto ok = need(c, *m, {MenuKind::Submenu}); !ok) return std::unexpected(ok.error());
          return nullptr;
        }));
  }
  commands.push_back(
      on_node("popup", [p](CommandContext& c, const std::shared_ptr<MenuNode>& m) -> CommandResult {
        if (auto ok = need(c, *m, {MenuKind::Menu, MenuKind::Submenu}); !ok)
          return std::unexpected(ok.error());
        auto window = window_arg(c);
        if (!window) return std::unexpected(window.error());
        auto at = point_arg(c);
        if (!at) return std::unexpected(at.error());
        // An empty `at` is passed on to the platform as is.
        if (auto shown = p->popup(m, *window, *at); !shown) return std::unexpected(shown.error());
        return nullptr;
      }));
  return commands;
}

}  // namespace qm::shell::core
