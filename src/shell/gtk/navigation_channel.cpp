#include "shell/gtk/navigation_channel.hpp"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/leftover_folders.hpp"

namespace qm::shell::gtk {

struct NavigationChannel::Impl {
  Decide decide;
  ObjectRef<GSocketService> service;
};

namespace {

struct Connection {
  NavigationChannel::Decide* decide;
  ObjectRef<GSocketConnection> conn;
  ObjectRef<GDataInputStream> in;
};

void read_next(std::unique_ptr<Connection> c);

void on_line(GObject* source, GAsyncResult* res, gpointer data) {
  std::unique_ptr<Connection> c(static_cast<Connection*>(data));
  gsize len = 0;
  g_autofree gchar* line =
      g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), res, &len, nullptr);
  if (!line) return;
  std::string_view l(line, len);
  bool allow = false;
  if (l.starts_with("N ")) {
    l.remove_prefix(2);
    auto space = l.find(' ');
    if (space != std::string_view::npos) {
      std::uint64_t page = std::strtoull(std::string(l.substr(0, space)).c_str(), nullptr, 10);
      allow = (*c->decide)(page, l.substr(space + 1));
    }
  }
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(c->conn.get()));
  g_output_stream_write_all(out, allow ? "1\n" : "0\n", 2, nullptr, nullptr, nullptr);
  read_next(std::move(c));
}

// The pending read owns the connection until its answer comes.
void read_next(std::unique_ptr<Connection> c) {
  GDataInputStream* in = c->in.get();
  g_data_input_stream_read_line_async(in, G_PRIORITY_HIGH, nullptr, on_line, c.release());
}

gboolean on_incoming(GSocketService*, GSocketConnection* conn, GObject*, gpointer data) {
  // Only processes of this user may ask; the folder is private as well.
  g_autoptr(GCredentials) creds =
      g_socket_get_credentials(g_socket_connection_get_socket(conn), nullptr);
  if (!creds || g_credentials_get_unix_user(creds, nullptr) != getuid()) return TRUE;
  read_next(std::make_unique<Connection>(
      Connection{static_cast<NavigationChannel::Decide*>(data), ref_object(conn),
                 ObjectRef<GDataInputStream>(
                     g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(conn))))}));
  return TRUE;
}

}  // namespace

NavigationChannel::NavigationChannel(Decide decide)
    : impl_(std::make_unique<Impl>(Impl{std::move(decide), nullptr})) {}

NavigationChannel::~NavigationChannel() {
  if (impl_->service) g_socket_service_stop(impl_->service.get());
  remove_files();
}

void NavigationChannel::remove_files() const {
  if (!path_.empty()) unlink(path_.c_str());
  if (!folder_.empty()) rmdir(folder_.c_str());
}

std::string NavigationChannel::start() {
  g_autoptr(GError) error = nullptr;
  // The pid in the name lets a later start tell a dead shell's folder from a live one's.
  const std::string pattern = socket_folder_prefix() + "XXXXXX";
  g_autofree gchar* dir = g_dir_make_tmp(pattern.c_str(), &error);
  if (!dir) return error->message;
  folder_ = dir;
  path_ = folder_ + "/navigation";
  impl_->service.reset(g_socket_service_new());
  GSocketService* service = impl_->service.get();
  g_autoptr(GSocketAddress) addr = g_unix_socket_address_new(path_.c_str());
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), addr, G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
    return error->message;
  }
  g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), &impl_->decide);
  g_socket_service_start(service);
  return {};
}

}  // namespace qm::shell::gtk
