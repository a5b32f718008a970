/*
 * Builds MenuNode trees from the JSON options pages send and adds each new node to the resource
 * table. The public entry points start the mutually recursive make_node and item_entry at depth 1;
 * each level of `items` adds one, and going past kMaxMenuDepth fails. An entry may also name a
 * node already in the table by rid, so one node can sit under several parents. Failures come back
 * as message strings; nodes finished before the failure stay in the table.
 */
#include "shell/core/menu_options.hpp"

#include <initializer_list>
#include <utility>
#include <vector>

#include "web/json_record.hpp"

namespace qm::shell::core {

namespace {

using Result = std::expected<std::shared_ptr<MenuNode>, std::string>;

// For example "`text` must be a string".
std::string type_error(std::string_view field, std::string_view expected) {
  return "`" + std::string(field) + "` must be " + std::string(expected);
}

// Reads options[field] into out when present and not null.
template <class T>
std::expected<void, std::string> read_field(const nlohmann::json& options, std::string_view field,
                                            T& out, std::string_view expected) {
  // An absent or null field leaves `out` unchanged, so defaults such as enabled = true stay; the
  // value is read into a temporary, so a failed read also leaves `out` unchanged.
  auto it = options.find(field);
  if (it == options.end() || it->is_null()) return {};
  T value{};
  if (!web::read_json(*it, value)) return std::unexpected(type_error(field, expected));
  out = std::move(value);
  return {};
}

// The rid is stored on the node so item_ref and page_ref can name it later.
std::shared_ptr<MenuNode> keep(std::shared_ptr<MenuNode> node, bridge::ResourceTable& table) {
  node->rid = table.add(node);
  return node;
}

std::string too_deep() {
  return "menu items are nested deeper than " + std::to_string(kMaxMenuDepth) + " levels";
}

// Whether value nests arrays or objects more than `limit` levels deep; looked at without
// recursion, as copying or printing such a value would recurse once per level.
bool nested_deeper_than(const nlohmann::json& value, int limit) {
  // An explicit stack, with the root at level 1; scalars never count. With limit 1, {"a":1}
  // passes, but {"a":{}} fails because the empty object is at level 2.
  std::vector<std::pair<const nlohmann::json*, int>> open{{&value, 1}};
  while (!open.empty()) {
    auto [v, depth] = open.back();
    open.pop_back();
    if (!v->is_structured()) continue;
    if (depth > limit) return true;
    for (const auto& child : *v) open.emplace_back(&child, depth + 1);
  }
  return false;
}

// Accepts "Copy" or a one-key object such as {"About": {...}}; the object's value is stored in
// `about` whatever the key is.
std::expected<void, std::string> read_predefined(const nlohmann::json& item, MenuNode& node) {
  std::string name;
  if (item.is_string()) {
    name = item.get<std::string>();
  } else if (item.is_object() && item.size() == 1) {
    name = item.begin().key();
    // Checked before the assignment, which copies the value and would recurse once per level.
    if (nested_deeper_than(item.begin().value(), kMaxMenuDepth)) return std::unexpected(too_deep());
    node.about = item.begin().value();
  } else {
    return std::unexpected(type_error("item", "a predefined item's name, or {name: options}"));
  }
  auto kind = predefined_from_name(name);
  if (!kind) return std::unexpected("unknown predefined item `" + name + "`");
  node.predefined = *kind;
  // Only defaults: make_node reads the page's text and accelerator afterwards and they replace
  // these. Every default accelerator in the table parses, so value() holds one.
  node.text = default_text(*kind);
  if (auto accel = default_accelerator(*kind); !accel.empty())
    node.accelerator = parse_accelerator(accel).value();
  return {};
}

// The first match wins, and presence alone counts, even null: {"items": [], "checked": true} is a
// Submenu.
MenuKind inferred_kind(const nlohmann::json& options) {
  if (options.contains("item")) return MenuKind::Predefined;
  if (options.contains("items")) return MenuKind::Submenu;
  if (options.contains("checked")) return MenuKind::Check;
  if (options.contains("icon")) return MenuKind::Icon;
  return MenuKind::Normal;
}

Result item_entry(const nlohmann::json& entry, bridge::ResourceTable& table, int depth);

// Options are read where they lie, never copied, so nested items cost time in proportion to
// their size; `depth` counts the levels of `items` down to this one.
Result make_node(MenuKind kind, const nlohmann::json& options, bridge::ResourceTable& table,
                 int depth) {
  // Checked before anything else, so too deep a nesting fails before any further reading.
  if (depth > kMaxMenuDepth) return std::unexpected(too_deep());
  if (!options.is_null() && !options.is_object())
    return std::unexpected(type_error("options", "an object"));
  // Null options go through the same lookups as an empty object.
  static const nlohmann::json kNoOptions = nlohmann::json::object();
  const nlohmann::json& o = options.is_null() ? kNoOptions : options;
  auto node = std::make_shared<MenuNode>();
  node->kind = kind;
  // Read first, so the page's own fields below override the predefined defaults.
  if (kind == MenuKind::Predefined) {
    auto item = o.find("item");
    if (item == o.end()) return std::unexpected("a Predefined item needs `item`");
    if (auto r = read_predefined(*item, *node); !r) return std::unexpected(r.error());
  }
  std::optional<std::string> id, accelerator;
  if (auto r = read_field(o, "id", id, "a string"); !r) return std::unexpected(r.error());
  if (auto r = read_field(o, "text", node->text, "a string"); !r) return std::unexpected(r.error());
  if (auto r = read_field(o, "enabled", node->enabled, "a boolean"); !r)
    return std::unexpected(r.error());
  if (auto r = read_field(o, "checked", node->checked, "a boolean"); !r)
    return std::unexpected(r.error());
  if (auto r = read_field(o, "accelerator", accelerator, "a string"); !r)
    return std::unexpected(r.error());
  if (accelerator) {
    auto parsed = parse_accelerator(*accelerator);
    if (!parsed) return std::unexpected(parsed.error());
    node->accelerator = std::move(*parsed);
  }
  std::optional<std::uint32_t> icon;
  if (auto r = read_field(o, "icon", icon, "an image's rid"); !r) return std::unexpected(r.error());
  if (icon) {
    auto image = table.get<ImageResource>(*icon);
    if (!image) return std::unexpected(image.error());
    node->icon = std::move(*image);
  }
  // A page-given id is kept as it is; duplicates are not rejected here, and find returns the first
  // one depth first.
  node->id = id ? std::move(*id) : next_menu_id();
  if (auto items = o.find("items"); items != o.end() && !items->is_null()) {
    // A null `items` is ignored, but any other value on an item that has no children fails.
    if (!node->has_items()) return std::unexpected("only a Menu or Submenu has `items`");
    if (!items->is_array()) return std::unexpected(type_error("items", "an array"));
    for (const auto& entry : *items) {
      auto item = item_entry(entry, table, depth + 1);
      if (!item) return item;
      node->items.push_back(std::move(*item));
    }
  }
  // Added only once its whole subtree has been read, so a failing item is never added itself.
  return keep(std::move(node), table);
}

Result item_entry(const nlohmann::json& entry, bridge::ResourceTable& table, int depth) {
  std::shared_ptr<MenuNode> item;
  // An unsigned number or a non-empty array whose first element is the rid; the kind in a pair is
  // not compared with the node's. Empty arrays and negative numbers fail.
  if (entry.is_number_unsigned() || (entry.is_array() && !entry.empty())) {
    std::uint32_t rid = 0;
    if (!web::read_json(entry.is_array() ? entry[0] : entry, rid))
      return std::unexpected(type_error("items", "rids, [rid, kind] pairs or item options"));
    auto found = table.get<MenuNode>(rid);
    if (!found) return std::unexpected(found.error());
    item = std::move(*found);
  } else if (entry.is_object()) {
    MenuKind kind = inferred_kind(entry);
    // An explicit `kind` overrides the inferred one.
    if (auto k = entry.find("kind"); k != entry.end()) {
      auto named = k->is_string() ? kind_from_name(k->get<std::string>()) : std::nullopt;
      // Only a plain value is quoted: a nested one could be arbitrarily deep.
      if (!named)
        return std::unexpected("unknown item kind " +
                               (k->is_structured() ? std::string(k->type_name()) : k->dump()));
      kind = *named;
    }
    auto made = make_node(kind, entry, table, depth);
    if (!made) return made;
    item = std::move(*made);
  } else {
    return std::unexpected(type_error("items", "rids, [rid, kind] pairs or item options"));
  }
  // Holds for both referenced and newly made entries; a Menu made here with kind "Menu" is already
  // in the table when this rejects it.
  if (item->kind == MenuKind::Menu)
    return std::unexpected("a Menu cannot be an item; use a Submenu");
  return item;
}

}  // namespace

Result make_menu_node(MenuKind kind, const nlohmann::json& options, bridge::ResourceTable& table) {
  return make_node(kind, options, table, 1);
}

Result menu_item_entry(const nlohmann::json& entry, bridge::ResourceTable& table) {
  return item_entry(entry, table, 1);
}

// If the slot under the stored rid is gone or holds another node, the node is added again and its
// rid updated.
nlohmann::json page_ref(const std::shared_ptr<MenuNode>& node, bridge::ResourceTable& table) {
  auto held = table.get<MenuNode>(node->rid);
  if (!held || held->get() != node.get()) node->rid = table.add(node);
  return item_ref(*node);
}

std::shared_ptr<MenuNode> default_menu(std::string_view app_name, bridge::ResourceTable& table) {
  // {"item": name} is inferred as Predefined and {"text", "items"} as Submenu by inferred_kind.
  auto predefined = [](std::string_view name) { return nlohmann::json{{"item", name}}; };
  auto submenu = [](std::string_view text, std::initializer_list<nlohmann::json> items) {
    return nlohmann::json{{"text", text}, {"items", items}};
  };
  nlohmann::json options{
      {"items",
       {submenu(app_name, {predefined("About"), predefined("Separator"), predefined("Quit")}),
        submenu("&Edit", {predefined("Undo"), predefined("Redo"), predefined("Separator"),
                          predefined("Cut"), predefined("Copy"), predefined("Paste"),
                          predefined("Separator"), predefined("SelectAll")}),
        submenu("&Window",
                {predefined("Minimize"), predefined("Maximize"), predefined("Fullscreen"),
                 predefined("Separator"), predefined("CloseWindow")})}}};
  // The options are fixed apart from the app_name text, with valid names and three levels, so
  // value() holds a node.
  return make_menu_node(MenuKind::Menu, options, table).value();
}

}  // namespace qm::shell::core
