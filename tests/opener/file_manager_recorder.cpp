// A stand-in file manager for end-to-end tests: owns org.freedesktop.FileManager1 on the session
// bus, appends one JSON line {"method", "uris", "startupId"} per call to a log, and answers
// every call (or fails them all with --fail). Prints "ready" once it owns the name.
#include <gio/gio.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

constexpr const char* kName = "org.freedesktop.FileManager1";
constexpr const char* kXml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' direction='in'/>"
    "</method>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/>"
    "</method>"
    "<method name='ShowItemProperties'><arg type='as' direction='in'/>"
    "<arg type='s' direction='in'/></method>"
    "</interface></node>";

// Reached by every call through the object's user data. `log` names the file appended to, and
// `fail` makes every call answer with an error.
struct Recorder {
  std::string log;
  bool fail = false;
};

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* recorder = static_cast<Recorder*>(data);
  GVariantIter* uris = nullptr;
  const char* startup = nullptr;
  // All three methods take a URI array and a startup id, so one format reads any of them.
  g_variant_get(parameters, "(as&s)", &uris, &startup);
  nlohmann::json line{
      {"method", method}, {"uris", nlohmann::json::array()}, {"startupId", startup}};
  for (const char* uri = nullptr; g_variant_iter_next(uris, "&s", &uri);)
    line["uris"].push_back(uri);
  g_variant_iter_free(uris);
  // Opens the log in append mode for each call and flushes it, so a test can read the line as soon
  // as the call returns.
  std::ofstream(recorder->log, std::ios::app) << line.dump() << "\n" << std::flush;
  if (recorder->fail) {
    // In fail mode the line is still logged before the error reply.
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                               "cannot show it");
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

void on_bus(GDBusConnection* connection, const char*, gpointer data) {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  // `data` is the Recorder in `main`, which stays alive while the main loop runs.
  g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                    info->interfaces[0], &vtable, data, nullptr, nullptr);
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

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <log> [--fail]\n", argv[0]);
    return 2;
  }
  // Only the second argument is checked for `--fail`; any further arguments are ignored.
  Recorder recorder{argv[1], argc > 2 && std::string(argv[2]) == "--fail"};
  g_bus_own_name(G_BUS_TYPE_SESSION, kName, G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                 on_name_lost, &recorder, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
}
