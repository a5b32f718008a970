#include "shell/gtk/navigation_channel.hpp"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace qm::shell::gtk {

struct NavigationChannel::Impl {
  Decide decide;
  GSocketService* service = nullptr;
};

namespace {

struct Connection {
  NavigationChannel::Decide* decide;
  GSocketConnection* conn;
  GDataInputStream* in;
};

void read_next(Connection* c);

void on_line(GObject* source, GAsyncResult* res, gpointer data) {
  auto* c = static_cast<Connection*>(data);
  gsize len = 0;
  gchar* line =
      g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), res, &len, nullptr);
  if (!line) {
    g_object_unref(c->in);
    g_object_unref(c->conn);
    delete c;
    return;
  }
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
  g_free(line);
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(c->conn));
  g_output_stream_write_all(out, allow ? "1\n" : "0\n", 2, nullptr, nullptr, nullptr);
  read_next(c);
}

void read_next(Connection* c) {
  g_data_input_stream_read_line_async(c->in, G_PRIORITY_HIGH, nullptr, on_line, c);
}

gboolean on_incoming(GSocketService*, GSocketConnection* conn, GObject*, gpointer data) {
  // Only processes of this user may ask; the folder is private as well.
  GCredentials* creds = g_socket_get_credentials(g_socket_connection_get_socket(conn), nullptr);
  const bool same_user = creds && g_credentials_get_unix_user(creds, nullptr) == getuid();
  if (creds) g_object_unref(creds);
  if (!same_user) return TRUE;
  auto* c = new Connection{
      static_cast<NavigationChannel::Decide*>(data), G_SOCKET_CONNECTION(g_object_ref(conn)),
      g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(conn)))};
  read_next(c);
  return TRUE;
}

}  // namespace

NavigationChannel::NavigationChannel(Decide decide) : impl_(new Impl{std::move(decide)}) {}

NavigationChannel::~NavigationChannel() {
  if (impl_->service) {
    g_socket_service_stop(impl_->service);
    g_object_unref(impl_->service);
  }
  remove_files();
  delete impl_;
}

void NavigationChannel::remove_files() const {
  if (!path_.empty()) unlink(path_.c_str());
  if (!folder_.empty()) rmdir(folder_.c_str());
}

std::string NavigationChannel::start() {
  GError* error = nullptr;
  gchar* dir = g_dir_make_tmp("quillmere-XXXXXX", &error);
  if (!dir) {
    std::string msg = error->message;
    g_error_free(error);
    return msg;
  }
  folder_ = dir;
  g_free(dir);
  path_ = folder_ + "/navigation";
  impl_->service = g_socket_service_new();
  GSocketAddress* addr = g_unix_socket_address_new(path_.c_str());
  gboolean ok =
      g_socket_listener_add_address(G_SOCKET_LISTENER(impl_->service), addr, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(addr);
  if (!ok) {
    std::string msg = error->message;
    g_error_free(error);
    return msg;
  }
  g_signal_connect(impl_->service, "incoming", G_CALLBACK(on_incoming), &impl_->decide);
  g_socket_service_start(impl_->service);
  return {};
}

}  // namespace qm::shell::gtk
