/*
 * Calls the freedesktop FileManager1 D-Bus service on the session bus. Both calls send a list of
 * URIs and an empty startup id, and they count any reply as success.
 */
#include "platform/linux/file_manager.hpp"

#include <gio/gio.h>

namespace qm::platform::linux_os {

namespace {

// The service's bus name is also used as its interface name in the call.
constexpr const char* kName = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";

// Calls method(uris, startup id); a reply of any content means the file manager took it.
bool call_file_manager(const char* method, const std::vector<std::string>& uris) {
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const std::string& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
  // Blocks until the reply arrives or the default timeout (-1) passes. The argument is a tuple of
  // a string array and the startup-id string.
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, kName, kPath, kName, method, g_variant_new("(ass)", &list, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  // A failed call leaves reply null; the D-Bus error itself is not passed to the caller.
  return reply != nullptr;
}

}  // namespace

bool show_folder(const std::string& folder_uri) {
  return call_file_manager("ShowFolders", {folder_uri});
}

bool show_items(const std::vector<std::string>& item_uris) {
  return call_file_manager("ShowItems", item_uris);
}

}  // namespace qm::platform::linux_os
