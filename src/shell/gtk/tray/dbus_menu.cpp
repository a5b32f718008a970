/*
 * Serves a MenuNode tree to a tray host over D-Bus in the dbusmenu protocol. The host calls
 * GetLayout; layout walks the tree from the asked node, numbering each shown item when first
 * reached and recording address to id and id to weak node, while properties turns a node into the
 * protocol's property dict. Later calls name items by these ids, and Event turns a click on a
 * live, enabled item into a call of clicked_. set_menu and changed bump the revision and emit
 * LayoutUpdated so the host fetches again; export_object must succeed before any call arrives.
 */
#include "shell/gtk/tray/dbus_menu.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace qm::shell::gtk {

namespace {

using core::MenuKind;
using core::MenuNode;

constexpr const char* kInterface = "com.canonical.dbusmenu";
constexpr const char* kXml =
    "<node><interface name='com.canonical.dbusmenu'>"
    "<method name='GetLayout'><arg type='i' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='u' direction='out'/>"
    "<arg type='(ia{sv}av)' direction='out'/></method>"
    "<method name='GetGroupProperties'><arg type='ai' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a(ia{sv})' direction='out'/></method>"
    "<method name='GetProperty'><arg type='i' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<method name='Event'><arg type='i' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='in'/><arg type='u' direction='in'/></method>"
    "<method name='EventGroup'><arg type='a(isvu)' direction='in'/>"
    "<arg type='ai' direction='out'/></method>"
    "<method name='AboutToShow'><arg type='i' direction='in'/><arg type='b' direction='out'/>"
    "</method>"
    "<method name='AboutToShowGroup'><arg type='ai' direction='in'/>"
    "<arg type='ai' direction='out'/><arg type='ai' direction='out'/></method>"
    "<signal name='ItemsPropertiesUpdated'><arg type='a(ia{sv})'/><arg type='a(ias)'/></signal>"
    "<signal name='LayoutUpdated'><arg type='u'/><arg type='i'/></signal>"
    "<signal name='ItemActivationRequested'><arg type='i'/><arg type='u'/></signal>"
    "<property name='Version' type='u' access='read'/>"
    "<property name='TextDirection' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='IconThemePath' type='as' access='read'/>"
    "</interface></node>";

// Parsed once on first use and kept for the process's life; the XML holds a single interface, so
// interfaces[0] is it.
GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
  return info->interfaces[0];
}

// Predefined items that core::shown_here rejects are left out of layouts and get no id; every
// other kind is shown.
bool shown(const MenuNode& n) {
  return n.kind != MenuKind::Predefined || core::shown_here(n.predefined);
}

// Pixels are straight RGBA, 8 bits per channel, rows of width*4 bytes with no padding. If PNG
// encoding fails the result is nullptr and the caller leaves icon-data out.
GVariant* png_bytes(const core::RgbaImage& image) {
  g_autoptr(GBytes) bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  g_autoptr(GdkPixbuf) pb =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  g_autofree gchar* png = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(pb, &png, &size, "png", nullptr, nullptr)) return nullptr;
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, png, size, 1);
}

// One key combination as an array of arrays: modifiers in the fixed order Control, Alt, Shift,
// Super, then the key, so Ctrl+Shift+S gives [["Control","Shift","S"]].
GVariant* shortcut(const core::Accelerator& a) {
  GVariantBuilder keys;
  g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
  if (a.modifiers & core::kControl) g_variant_builder_add(&keys, "s", "Control");
  if (a.modifiers & core::kAlt) g_variant_builder_add(&keys, "s", "Alt");
  if (a.modifiers & core::kShift) g_variant_builder_add(&keys, "s", "Shift");
  if (a.modifiers & core::kSuper) g_variant_builder_add(&keys, "s", "Super");
  g_variant_builder_add(&keys, "s", a.key.c_str());
  GVariantBuilder all;
  g_variant_builder_init(&all, G_VARIANT_TYPE("aas"));
  g_variant_builder_add_value(&all, g_variant_builder_end(&keys));
  return g_variant_builder_end(&all);
}

}  // namespace

DbusMenu::DbusMenu(GDBusConnection* connection, std::string path, Clicked clicked)
    : connection_(ref_object(connection)), path_(std::move(path)), clicked_(std::move(clicked)) {}

DbusMenu::~DbusMenu() {
  if (registration_) g_dbus_connection_unregister_object(connection_.get(), registration_);
}

std::expected<void, std::string> DbusMenu::export_object() {
  static const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
  g_autoptr(GError) error = nullptr;
  registration_ = g_dbus_connection_register_object(
      connection_.get(), path_.c_str(), interface_info(), &vtable, this, nullptr, &error);
  if (!registration_) {
    return std::unexpected("cannot export the tray menu: " + std::string(error->message));
  }
  return {};
}

// The same pointer changes nothing and sends no signal. Ids given out earlier stay in ids_ and
// nodes_; entries for freed nodes simply fail to lock.
void DbusMenu::set_menu(std::shared_ptr<MenuNode> menu) {
  if (menu == menu_) return;
  menu_ = std::move(menu);
  changed();
}

// The 0 names the root as the changed parent, so the host refetches the whole tree; GetLayout then
// reports this revision.
void DbusMenu::changed() {
  ++revision_;
  g_dbus_connection_emit_signal(connection_.get(), nullptr, path_.c_str(), kInterface,
                                "LayoutUpdated", g_variant_new("(ui)", revision_, 0), nullptr);
}

// ids_ is keyed by address, which a new node may reuse after the old one is freed; locking the
// weak entry and comparing addresses confirms it is the same live node, otherwise 0 tells layout
// to hand out a new id. Ids are not reused, since next_id_ only grows.
int DbusMenu::id_of(const MenuNode& node) {
  if (auto it = ids_.find(&node); it != ids_.end()) {
    auto known = nodes_[it->second].lock();
    if (known.get() == &node) return it->second;
  }
  return 0;
}

// Id 0 is always the current root, even when none is set; an unknown or expired id gives null.
std::shared_ptr<MenuNode> DbusMenu::node_of(int id) const {
  if (id == 0) return menu_;
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : it->second.lock();
}

// The root carries only children-display; separators only their type; other items get label,
// enabled state, a checkmark toggle for Check items, a shortcut and a PNG icon when the image has
// pixels.
GVariant* DbusMenu::properties(const MenuNode& n) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  if (&n == menu_.get() || n.kind == MenuKind::Submenu)
    g_variant_builder_add(&b, "{sv}", "children-display", g_variant_new_string("submenu"));
  if (&n == menu_.get()) return g_variant_builder_end(&b);
  if (n.kind == MenuKind::Predefined && n.predefined == core::Predefined::Separator) {
    g_variant_builder_add(&b, "{sv}", "type", g_variant_new_string("separator"));
    return g_variant_builder_end(&b);
  }
  g_variant_builder_add(&b, "{sv}", "label",
                        g_variant_new_string(core::mnemonic_label(n.text).c_str()));
  g_variant_builder_add(&b, "{sv}", "enabled", g_variant_new_boolean(n.enabled));
  if (n.kind == MenuKind::Check) {
    g_variant_builder_add(&b, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
    g_variant_builder_add(&b, "{sv}", "toggle-state", g_variant_new_int32(n.checked ? 1 : 0));
  }
  if (n.accelerator) g_variant_builder_add(&b, "{sv}", "shortcut", shortcut(*n.accelerator));
  if (n.icon && n.icon->image.width > 0)
    if (GVariant* png = png_bytes(n.icon->image))
      g_variant_builder_add(&b, "{sv}", "icon-data", png);
  return g_variant_builder_end(&b);
}

// depth follows GetLayout: negative means the whole subtree (it stays negative on the way down), 0
// lists no children, and n lists n levels, so depth 1 gives the node's items each with empty
// children.
GVariant* DbusMenu::layout(const std::shared_ptr<MenuNode>& node, int id, int depth) {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (node && depth != 0) {
    for (const auto& item : node->items) {
      if (!shown(*item)) continue;
      int child = id_of(*item);
      if (child == 0) {
        child = next_id_++;
        ids_[item.get()] = child;
        nodes_[child] = item;
      }
      g_variant_builder_add(&children, "v", layout(item, child, depth < 0 ? depth : depth - 1));
    }
  }
  // A null node (the root id 0 with no menu set) yields an empty property dict and no children.
  GVariant* props = node ? properties(*node) : g_variant_new("a{sv}", nullptr);
  return g_variant_new("(i@a{sv}av)", id, props, &children);
}

void DbusMenu::on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
  auto* m = static_cast<DbusMenu*>(self);
  const std::string name = method;
  if (name == "GetLayout") {
    gint32 parent = 0, depth = -1;
    // The requested property names are ignored: each item is sent with all its properties.
    g_variant_get(params, "(ii@as)", &parent, &depth, nullptr);
    auto node = m->node_of(parent);
    // An unknown non-root parent is an error here, while GetGroupProperties below skips unknown
    // ids silently.
    if (parent != 0 && !node) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.DBus.Error.InvalidArgs", "no such menu item");
      return;
    }
    GVariant* tree = m->layout(node, parent, depth);
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(u@(ia{sv}av))", m->revision_, tree));
  } else if (name == "GetGroupProperties") {
    g_autoptr(GVariantIter) ids = nullptr;
    g_variant_get(params, "(ai@as)", &ids, nullptr);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    for (gint32 id = 0; g_variant_iter_next(ids, "i", &id);)
      if (auto node = m->node_of(id))
        g_variant_builder_add(&out, "(i@a{sv})", id, m->properties(*node));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const char* key = nullptr;
    g_variant_get(params, "(i&s)", &id, &key);
    auto node = m->node_of(id);
    // properties returns a floating value, sunk here so g_autoptr can free it; a key the item does
    // not carry, such as shortcut without an accelerator, is answered as no such property.
    g_autoptr(GVariant) props = node ? g_variant_ref_sink(m->properties(*node)) : nullptr;
    g_autoptr(GVariant) value = props ? g_variant_lookup_value(props, key, nullptr) : nullptr;
    if (!value) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.DBus.Error.InvalidArgs", "no such property");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
  } else if (name == "Event" || name == "EventGroup") {
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    // Only live, enabled items reach clicked_, and only for "clicked"; other event names are
    // ignored, and only ids that no longer resolve are collected as errors.
    auto handle = [&](gint32 id, const char* event) {
      auto node = m->node_of(id);
      if (!node) {
        g_variant_builder_add(&errors, "i", id);
      } else if (std::string(event) == "clicked" && node->enabled) {
        m->clicked_(*node);
      }
    };
    if (name == "Event") {
      gint32 id = 0;
      const char* event = nullptr;
      g_variant_get(params, "(i&svu)", &id, &event, nullptr, nullptr);
      handle(id, event);
      // Event has no out argument, so its error list is dropped even when the id was unknown.
      g_variant_builder_clear(&errors);
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    g_autoptr(GVariantIter) events = nullptr;
    g_variant_get(params, "(a(isvu))", &events);
    gint32 id = 0;
    const char* event = nullptr;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) handle(id, event);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
  } else if (name == "AboutToShow") {
    // FALSE tells the host the layout needs no refresh before the menu is shown.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    // Two empty lists: no item needs an update and no id was unknown.
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(@ai@ai)", g_variant_new("ai", nullptr), g_variant_new("ai", nullptr)));
  } else {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown method");
  }
}

GVariant* DbusMenu::on_get(GDBusConnection*, const char*, const char*, const char*,
                           const char* name, GError**, gpointer) {
  const std::string n = name;
  // Version, text direction and status are fixed values.
  if (n == "Version") return g_variant_new_uint32(3);
  if (n == "TextDirection") return g_variant_new_string("ltr");
  if (n == "Status") return g_variant_new_string("normal");
  // Any other property, such as IconThemePath, is answered with an empty string array.
  return g_variant_new_strv(nullptr, 0);
}

}  // namespace qm::shell::gtk
