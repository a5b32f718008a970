// A stand-in for the desktop's StatusNotifierWatcher in end-to-end tests: owns
// org.kde.StatusNotifierWatcher on the session bus, prints "ready" once it owns the name, then
// one JSON line {"service", "sender"} for every item that registers.
#include <gio/gio.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

constexpr const char* kName = "org.kde.StatusNotifierWatcher";
// Introspection data for the served object. Both register methods take one string, and the three
// properties are read-only.
constexpr const char* kXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "</interface></node>";

// Registered item names in arrival order, answered as the item-list property.
std::vector<std::string> items;

void on_call(GDBusConnection* connection, const char* sender, const char*, const char*,
             const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
             gpointer) {
  // Both register methods carry one string, so it is read once for either. `&s` borrows it from
  // `parameters`.
  const char* service = nullptr;
  g_variant_get(parameters, "(&s)", &service);
  if (std::string(method) == "RegisterStatusNotifierItem") {
    // Items may name themselves by bus name or by object path on their connection.
    std::string name = service[0] == '/' ? std::string(sender) + service : service;
    items.push_back(name);
    // Prints the service as it was sent, while the list and the signal use the expanded name.
    std::printf("%s\n", nlohmann::json{{"service", service}, {"sender", sender}}.dump().c_str());
    std::fflush(stdout);
    g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher", kName,
                                  "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", name.c_str()), nullptr);
  }
  // Every call, including host registration, gets an empty reply.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char* name,
                 GError**, gpointer) {
  const std::string n = name;
  // Any other property is the item list. A host is always reported as present.
  if (n == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (n == "ProtocolVersion") return g_variant_new_int32(0);
  std::vector<const char*> names;
  for (const auto& i : items) names.push_back(i.c_str());
  return g_variant_new_strv(names.data(), static_cast<gssize>(names.size()));
}

void on_bus(GDBusConnection* connection, const char*, gpointer) {
  // Built once, on the first bus connection, and kept for the life of the process.
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
  static const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
  g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", info->interfaces[0],
                                    &vtable, nullptr, nullptr, nullptr);
}

void on_name(GDBusConnection*, const char*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, const char*, gpointer) {
  std::fprintf(stderr, "lost the name %s\n", kName);
  std::exit(1);
}

}  // namespace

int main() {
  // The object is registered when the bus is acquired, before `ready` is printed on name
  // acquisition, so a test reading `ready` can call at once.
  g_bus_own_name(G_BUS_TYPE_SESSION, kName, G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                 on_name_lost, nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
}
