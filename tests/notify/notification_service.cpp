// A stand-in for the desktop's notification service in end-to-end tests: owns
// org.freedesktop.Notifications on the session bus, prints "ready" once it owns the name, then
// one JSON line {"id", "app", "summary", "body", "actions"} for every notification shown and
// {"closed": id} for every one closed by its sender. A line "click <id>" on standard input
// clicks that notification (the "default" action).
#include <gio/gio.h>
#include <gio/gunixinputstream.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kXml =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
    "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/></method>"
    "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
    "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
    "</interface></node>";

// Set once the bus is acquired. Clicks read from stdin before then are ignored.
GDBusConnection* g_connection = nullptr;
// Ids for new notifications count up from 1.
guint32 g_next_id = 1;

void print(const nlohmann::json& j) {
  std::printf("%s\n", j.dump().c_str());
  std::fflush(stdout);
}

void on_call(GDBusConnection* connection, const char*, const char*, const char*, const char* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  const std::string m = method;
  if (m == "Notify") {
    const char *app, *icon, *summary, *body;
    guint32 replaces = 0;
    gint32 timeout = 0;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    // The format follows Notify's eight arguments. The strings are borrowed; the actions iterator
    // and the hints dictionary are owned and are freed below.
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                  &actions, &hints, &timeout);
    std::vector<std::string> action_list;
    const char* a = nullptr;
    while (g_variant_iter_next(actions, "&s", &a)) action_list.emplace_back(a);
    g_variant_iter_free(actions);
    const char* entry = nullptr;
    // The hint is optional. When it is absent, `entry` stays null and an empty string is printed.
    g_variant_lookup(hints, "desktop-entry", "&s", &entry);
    const std::string desktop_entry = entry ? entry : "";
    g_variant_unref(hints);
    // A nonzero `replaces` reuses that id and leaves the counter alone. For example, calls with
    // `replaces` 0, 0 and 1 get ids 1, 2 and 1, and the next new one gets 3.
    const guint32 id = replaces ? replaces : g_next_id++;
    print({{"id", id},
           {"app", app},
           {"icon", icon},
           {"desktop-entry", desktop_entry},
           {"summary", summary},
           {"body", body},
           {"actions", action_list}});
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (m == "CloseNotification") {
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    print({{"closed", id}});
    // Announces the closing at once, as if the notification closed itself.
    g_dbus_connection_emit_signal(connection, nullptr, kPath, kName, "NotificationClosed",
                                  g_variant_new("(uu)", id, 3u), nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (m == "GetCapabilities") {
    // Advertising `actions` tells clients that clicks can come back as ActionInvoked.
    const char* caps[] = {"actions", "body"};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else {
    // GetServerInformation is the only method left in the interface, and it gets four fixed
    // strings.
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "stand-in", "qm", "1", "1.2"));
  }
}

void on_bus(GDBusConnection* connection, const char*, gpointer) {
  g_connection = connection;
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  g_dbus_connection_register_object(connection, kPath, info->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
}

void on_name(GDBusConnection*, const char*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

void on_name_lost(GDBusConnection*, const char*, gpointer) {
  std::fprintf(stderr, "lost the name %s\n", kName);
  std::exit(1);
}

void read_line(GDataInputStream* in);

void on_line(GObject* source, GAsyncResult* res, gpointer) {
  gsize len = 0;
  gchar* line =
      g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), res, &len, nullptr);
  // A null line means stdin ended or failed, so closing the process's input stops it.
  if (!line) std::exit(0);  // the test is done with us
  const std::string l(line, len);
  g_free(line);
  if (l.starts_with("click ") && g_connection) {
    // `click 7` emits ActionInvoked for id 7. Text after `click ` that is not a number makes
    // `strtoul` return 0.
    const auto id = static_cast<guint32>(std::strtoul(l.c_str() + 6, nullptr, 10));
    g_dbus_connection_emit_signal(g_connection, nullptr, kPath, kName, "ActionInvoked",
                                  g_variant_new("(us)", id, "default"), nullptr);
    // Sends the signal now, before the next line is awaited, rather than leaving it queued.
    g_dbus_connection_flush_sync(g_connection, nullptr, nullptr);
  }
  // Each read handles one line and starts the next, so lines are taken in order for the whole run.
  read_line(G_DATA_INPUT_STREAM(source));
}

void read_line(GDataInputStream* in) {
  g_data_input_stream_read_line_async(in, G_PRIORITY_DEFAULT, nullptr, on_line, nullptr);
}

}  // namespace

int main() {
  g_bus_own_name(G_BUS_TYPE_SESSION, kName, G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                 on_name_lost, nullptr, nullptr);
  // Wraps file descriptor 0 without taking ownership of it.
  GInputStream* stdin_stream = g_unix_input_stream_new(0, FALSE);
  read_line(g_data_input_stream_new(stdin_stream));
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
}
