/*
 * Puts the shell's tray icon on D-Bus as a StatusNotifierItem with a DbusMenu beside it, on one
 * connection the item owns. start registers the item object, exports and fills the menu, then owns
 * bus_name and watches for the StatusNotifierWatcher; the item registers with the watcher once
 * both the name and a watcher are there, and again whenever a watcher appears. Property reads are
 * answered from state_, which update replaces while signalling what changed. Host method calls
 * become JSON events handed to activated_.
 */
#include "shell/gtk/tray/sni_item.hpp"

namespace qm::shell::gtk {

namespace {

constexpr const char* kInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kXml =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='WindowId' type='u' access='read'/>"
    "<property name='IconThemePath' type='s' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='OverlayIconName' type='s' access='read'/>"
    "<property name='OverlayIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='AttentionIconName' type='s' access='read'/>"
    "<property name='AttentionIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='AttentionMovieName' type='s' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<property name='Menu' type='o' access='read'/>"
    "<method name='ContextMenu'><arg type='i' direction='in'/><arg type='i' direction='in'/>"
    "</method>"
    "<method name='Activate'><arg type='i' direction='in'/><arg type='i' direction='in'/>"
    "</method>"
    "<method name='SecondaryActivate'><arg type='i' direction='in'/>"
    "<arg type='i' direction='in'/></method>"
    "<method name='Scroll'><arg type='i' direction='in'/><arg type='s' direction='in'/></method>"
    "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewAttentionIcon'/>"
    "<signal name='NewOverlayIcon'/><signal name='NewToolTip'/><signal name='NewMenu'/>"
    "<signal name='NewStatus'><arg type='s'/></signal>"
    "</interface></node>";

GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
  return info->interfaces[0];
}

// ARGB32 in network byte order, as the protocol carries icons.
GVariant* pixmaps(const std::shared_ptr<const core::ImageResource>& icon) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  // No icon or a zero-width image gives an empty array, which is also how overlay, attention and
  // tooltip pixmaps are always sent.
  if (icon && icon->image.width > 0) {
    const auto& img = icon->image;
    std::vector<std::uint8_t> argb(img.rgba.size());
    // Each pixel is rotated so alpha comes first: bytes R,G,B,A become A,R,G,B. The loop stops
    // before a trailing partial pixel, whose bytes stay zero.
    for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
      argb[i] = img.rgba[i + 3];
      argb[i + 1] = img.rgba[i];
      argb[i + 2] = img.rgba[i + 1];
      argb[i + 3] = img.rgba[i + 2];
    }
    g_variant_builder_add(
        &b, "(ii@ay)", static_cast<gint32>(img.width), static_cast<gint32>(img.height),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
  }
  return g_variant_builder_end(&b);
}

// The visible flag maps to Active or Passive, the value both the Status property and NewStatus
// carry.
const char* status(const core::TrayState& s) {
  return s.visible ? "Active" : "Passive";
}

}  // namespace

// The menu object is built here but exported only by start, under the fixed path that the Menu
// property reports.
SniItem::SniItem(ObjectRef<GDBusConnection> connection, std::string bus_name, Activated activated,
                 DbusMenu::Clicked clicked)
    : connection_(std::move(connection)),
      bus_name_(std::move(bus_name)),
      activated_(std::move(activated)),
      menu_(connection_.get(), kMenuPath, std::move(clicked)) {}

// Released in reverse order of start: watch, name, then the item object.
SniItem::~SniItem() {
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  if (name_id_) g_bus_unown_name(name_id_);
  if (registration_) g_dbus_connection_unregister_object(connection_.get(), registration_);
  // Closing drops the bus name, which tells the watcher the icon is gone.
  g_dbus_connection_close(connection_.get(), nullptr, nullptr, nullptr);
}

// The item and menu objects are registered before the bus name is requested, so a watcher told of
// the name finds both paths answering. Failures return before any name is owned; a menu failure
// leaves the item object registered until destruction.
std::expected<void, std::string> SniItem::start(const core::TrayState& state) {
  state_ = state;
  static const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
  g_autoptr(GError) error = nullptr;
  registration_ = g_dbus_connection_register_object(connection_.get(), kItemPath, interface_info(),
                                                    &vtable, this, nullptr, &error);
  if (!registration_) {
    return std::unexpected("cannot put up the tray icon: " + std::string(error->message));
  }
  if (auto r = menu_.export_object(); !r) return r;
  menu_.set_menu(state.menu);
  name_id_ = g_bus_own_name_on_connection(connection_.get(), bus_name_.c_str(),
                                          G_BUS_NAME_OWNER_FLAGS_NONE, on_name_acquired, nullptr,
                                          this, nullptr);
  watch_id_ = g_bus_watch_name_on_connection(
      connection_.get(), kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher,
      +[](GDBusConnection*, const char*, gpointer self) {
        static_cast<SniItem*>(self)->watcher_present_ = false;
      },
      this, nullptr);
  return {};
}

// Only fields that differ raise their signals; only NewStatus carries the new value, the others
// make the host re-read properties. The menu is always passed on, and DbusMenu ignores an
// unchanged pointer.
void SniItem::update(const core::TrayState& next) {
  core::TrayState old = std::exchange(state_, next);
  if (old.title != next.title) signal("NewTitle");
  if (old.icon != next.icon) signal("NewIcon");
  if (old.tooltip != next.tooltip) signal("NewToolTip");
  if (old.visible != next.visible) signal("NewStatus", g_variant_new("(s)", status(next)));
  menu_.set_menu(next.menu);
}

void SniItem::signal(const char* name, GVariant* args) {
  g_dbus_connection_emit_signal(connection_.get(), nullptr, kItemPath, kInterface, name, args,
                                nullptr);
}

// Registration needs both the owned name and a watcher, so whichever of on_name_acquired and
// on_watcher comes last triggers it; the reply is neither awaited nor checked.
void SniItem::register_with_watcher() {
  if (!name_owned_ || !watcher_present_) return;
  g_dbus_connection_call(connection_.get(), kWatcher, "/StatusNotifierWatcher", kWatcher,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void SniItem::on_name_acquired(GDBusConnection*, const char*, gpointer self) {
  auto* item = static_cast<SniItem*>(self);
  item->name_owned_ = true;
  item->register_with_watcher();
}

// A watcher that appears later (or anew) learns of the item again.
void SniItem::on_watcher(GDBusConnection*, const char*, const char*, gpointer self) {
  auto* item = static_cast<SniItem*>(self);
  item->watcher_present_ = true;
  item->register_with_watcher();
}

void SniItem::on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
  auto* item = static_cast<SniItem*>(self);
  const std::string name = method;
  // Each call becomes one JSON event tagged with the tray id: Scroll carries delta and
  // orientation, and every other method is reported as a released click at the given position,
  // with Activate as Left, SecondaryActivate as Middle and ContextMenu as Right.
  nlohmann::json event{{"id", item->state_.id}};
  if (name == "Scroll") {
    gint32 delta = 0;
    const char* orientation = nullptr;
    g_variant_get(params, "(i&s)", &delta, &orientation);
    event["type"] = "Scroll";
    event["delta"] = delta;
    event["orientation"] = orientation;
  } else {
    gint32 x = 0, y = 0;
    g_variant_get(params, "(ii)", &x, &y);
    event["type"] = "Click";
    event["button"] = name == "Activate"            ? "Left"
                      : name == "SecondaryActivate" ? "Middle"
                                                    : "Right";
    event["buttonState"] = "Up";
    event["position"] = {{"x", x}, {"y", y}};
  }
  // Answer first: the page's handlers may take the icon down.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  item->activated_(std::move(event));
}

GVariant* SniItem::on_get(GDBusConnection*, const char*, const char*, const char*, const char* name,
                          GError**, gpointer self) {
  // Values come straight from state_, so reads always reflect the last update or start.
  const core::TrayState& s = static_cast<SniItem*>(self)->state_;
  const std::string n = name;
  if (n == "Category") return g_variant_new_string("ApplicationStatus");
  if (n == "Id") return g_variant_new_string(s.id.c_str());
  if (n == "Title") return g_variant_new_string(s.title.c_str());
  if (n == "Status") return g_variant_new_string(status(s));
  if (n == "WindowId") return g_variant_new_uint32(0);
  if (n == "IconPixmap") return pixmaps(s.icon);
  if (n == "OverlayIconPixmap" || n == "AttentionIconPixmap") return pixmaps(nullptr);
  // The tooltip text goes in the title slot, with no icon name, no pixmaps and an empty
  // description.
  if (n == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", pixmaps(nullptr), s.tooltip.c_str(), "");
  // True only when left-click menus are wanted and a menu exists, so the host never opens an
  // absent menu on a left click.
  if (n == "ItemIsMenu") return g_variant_new_boolean(s.menu_on_left_click && s.menu != nullptr);
  if (n == "Menu") return g_variant_new_object_path(kMenuPath);
  return g_variant_new_string("");  // the icon names: icons come as pixels only
}

}  // namespace qm::shell::gtk
