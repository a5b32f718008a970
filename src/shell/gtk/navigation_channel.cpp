#include "shell/gtk/navigation_channel.hpp"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>

#include "shell/gtk/gobject_ptr.hpp"

namespace qm::shell::gtk {

// Shared by the channel and its connections: a connection that outlives the channel finds the
// decision gone and the cancellable cancelled, never a dangling function.
struct NavigationChannel::State {
  Decide decide;
  ObjectRef<GCancellable> cancel{g_cancellable_new()};
  ObjectRef<GSocketService> service;
};

namespace {

constexpr gsize kChunk = 4096;

struct Connection {
  std::shared_ptr<NavigationChannel::State> state;
  ObjectRef<GSocketConnection> conn;
  std::string buffer;  // what has been read and not yet answered
  char chunk[kChunk];
};

void read_next(std::unique_ptr<Connection> c);

bool answer(Connection& c, std::string_view line) {
  bool allow = false;
  if (line.starts_with("N ")) {
    line.remove_prefix(2);
    const auto space = line.find(' ');
    std::uint64_t page = 0;
    if (space != std::string_view::npos &&
        std::from_chars(line.data(), line.data() + space, page).ec == std::errc{}) {
      allow = c.state->decide(page, line.substr(space + 1));
    }
  }
  // Never waits: a web process that asks without reading its answers loses its connection
  // once its socket's buffer is full, instead of stalling the window thread.
  GSocket* socket = g_socket_connection_get_socket(c.conn.get());
  return g_socket_send_with_blocking(socket, allow ? "1\n" : "0\n", 2, FALSE, nullptr, nullptr) ==
         2;
}

void on_read(GObject* source, GAsyncResult* res, gpointer data) {
  std::unique_ptr<Connection> c(static_cast<Connection*>(data));
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), res, nullptr);
  // Closed, failed, or cancelled because the channel is gone: the connection goes with it.
  if (n <= 0 || g_cancellable_is_cancelled(c->state->cancel.get()) || !c->state->decide) return;
  c->buffer.append(c->chunk, static_cast<std::size_t>(n));
  std::size_t start = 0;
  for (std::size_t end; (end = c->buffer.find('\n', start)) != std::string::npos; start = end + 1) {
    if (!answer(*c, std::string_view(c->buffer).substr(start, end - start))) return;
    // A decision may have ended the channel (the last window closed while it ran).
    if (g_cancellable_is_cancelled(c->state->cancel.get())) return;
  }
  c->buffer.erase(0, start);
  if (c->buffer.size() > kMaxNavigationLine) return;
  read_next(std::move(c));
}

// The pending read owns the connection until it completes.
void read_next(std::unique_ptr<Connection> c) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(c->conn.get()));
  GCancellable* cancel = c->state->cancel.get();
  char* chunk = c->chunk;
  g_input_stream_read_async(in, chunk, kChunk, G_PRIORITY_HIGH, cancel, on_read, c.release());
}

gboolean on_incoming(GSocketService*, GSocketConnection* conn, GObject*, gpointer data) {
  // Only processes of this user may ask; the folder is private as well.
  g_autoptr(GCredentials) creds =
      g_socket_get_credentials(g_socket_connection_get_socket(conn), nullptr);
  if (!creds || g_credentials_get_unix_user(creds, nullptr) != getuid()) return TRUE;
  auto c = std::make_unique<Connection>();
  c->state = *static_cast<std::shared_ptr<NavigationChannel::State>*>(data);
  c->conn = ref_object(conn);
  read_next(std::move(c));
  return TRUE;
}

}  // namespace

NavigationChannel::NavigationChannel(Decide decide) : state_(std::make_shared<State>()) {
  state_->decide = std::move(decide);
}

NavigationChannel::~NavigationChannel() {
  // Pending reads complete as cancelled and drop their connections; a connection that is
  // answering right now finds no decision any more.
  g_cancellable_cancel(state_->cancel.get());
  state_->decide = nullptr;
  if (state_->service) {
    g_socket_service_stop(state_->service.get());
    g_socket_listener_close(G_SOCKET_LISTENER(state_->service.get()));
    // Its handler holds the state: the service and the state would otherwise keep each other.
    g_signal_handlers_disconnect_matched(state_->service.get(), G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(on_incoming), nullptr);
  }
  remove_files();
}

void NavigationChannel::remove_files() const {
  if (!path_.empty()) unlink(path_.c_str());
  if (!folder_.empty()) rmdir(folder_.c_str());
}

std::string NavigationChannel::start() {
  g_autoptr(GError) error = nullptr;
  g_autofree gchar* dir = g_dir_make_tmp("quillmere-XXXXXX", &error);
  if (!dir) return error->message;
  folder_ = dir;
  path_ = folder_ + "/navigation";
  state_->service.reset(g_socket_service_new());
  GSocketService* service = state_->service.get();
  g_autoptr(GSocketAddress) addr = g_unix_socket_address_new(path_.c_str());
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), addr, G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
    return error->message;
  }
  g_signal_connect_data(
      service, "incoming", G_CALLBACK(on_incoming), new std::shared_ptr<State>(state_),
      [](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<State>*>(p); },
      GConnectFlags{});
  g_socket_service_start(service);
  return {};
}

}  // namespace qm::shell::gtk
