#include "platform/linux/file_manager.hpp"

#include <gio/gio.h>

namespace qm::platform::linux_os {

namespace {

constexpr const char* kName = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";

}  // namespace

bool show_folder(const std::string& folder_uri) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", folder_uri.c_str());
  // (uris, startup id); a reply of any content means the file manager took it.
  GVariant* reply = g_dbus_connection_call_sync(bus, kName, kPath, kName, "ShowFolders",
                                                g_variant_new("(ass)", &uris, ""), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace qm::platform::linux_os
