/*
 * Keeps one shell per user, session and profile by holding an abstract Unix socket name. A
 * starting shell calls claim_instance: if bind succeeds it keeps the listening socket; otherwise
 * it connects, checks the peer's user id, sends one "raise" line and waits for "ok". The running
 * shell hands its socket to InstanceListener, which on the GLib main loop reads one request per
 * same-user connection and answers "ok" only when the Raise callback agrees. A holder that refuses
 * or stays silent is retried until the patience runs out.
 */
#include "shell/gtk/single_instance.hpp"

#include <gio/gio.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <thread>

#include "shell/gtk/gobject_ptr.hpp"

namespace qm::shell::gtk {

namespace {

constexpr std::string_view kRaise = "raise ";
constexpr std::size_t kMaxRequest = 256;
// How long a starting shell waits for "ok" after sending, and how long it sleeps between attempts
// while an ending holder gives up the name.
constexpr auto kAnswerWait = std::chrono::milliseconds(3000);
constexpr auto kRetryPause = std::chrono::milliseconds(25);

// Abstract names are not NUL-terminated, so the returned length counts exactly the bytes used: a
// 40-byte name gives offsetof(sun_path) + 41. Longer names are cut to fit after the leading zero
// byte.
socklen_t abstract_address(const std::string& name, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  const std::size_t n = std::min(name.size(), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path + 1, name.data(), n);  // sun_path[0] == 0: the abstract namespace
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

// Failure gives (uid_t)-1, which the callers' comparison with getuid() treats as another user.
uid_t peer_uid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return static_cast<uid_t>(-1);
  return cred.uid;
}

// A start-up notification id is short printable ASCII; anything else is not passed on.
std::string clean_startup_id(std::string_view id) {
  // Bytes above 0x7E fail one of the two tests whether char is signed or not, so non-ASCII ids are
  // dropped too; a rejected id becomes empty, never shortened.
  if (id.size() > 200) return {};
  for (char c : id) {
    if (c <= 0x20 || c >= 0x7F) return {};
  }
  return std::string(id);
}

enum class Asked { Raised, NoAnswer, Stranger };

// The peer is checked before anything is sent, so a socket held by another user is told nothing.
// Anything but exactly "ok\n" counts as no answer: a timeout, a closed connection (recv gives 0),
// or a longer reply, which fills all four bytes.
Asked ask_to_raise(int fd, std::string_view startup_id) {
  if (peer_uid(fd) != getuid()) return Asked::Stranger;
  const std::string request = std::string(kRaise) + clean_startup_id(startup_id) + "\n";
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    return Asked::NoAnswer;
  }
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(kAnswerWait.count())) != 1) return Asked::NoAnswer;
  char answer[4] = {};
  const ssize_t n = recv(fd, answer, sizeof answer, 0);
  return n == 3 && std::string_view(answer, 3) == "ok\n" ? Asked::Raised : Asked::NoAnswer;
}

}  // namespace

// The user id appears in clear, and the two folders, joined by a newline, only as the first 32 hex
// digits of their SHA-256, e.g. "quillmere/1000/<32 hex digits>"; separate runtime folders thus
// separate sessions of one user.
std::string instance_name(std::string_view runtime_folder, std::string_view profile_folder) {
  const std::string key = std::string(runtime_folder) + '\n' + std::string(profile_folder);
  g_autofree gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(), -1);
  return "quillmere/" + std::to_string(getuid()) + "/" + std::string(digest, 32);
}

int take_instance_name(const std::string& name) {
  sockaddr_un addr;
  const socklen_t len = abstract_address(name, addr);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(fd, 8) == 0) return fd;
  close(fd);
  return -1;
}

InstanceClaim claim_instance(const std::string& name, std::string_view startup_id,
                             std::chrono::milliseconds patience) {
  sockaddr_un addr;
  const socklen_t len = abstract_address(name, addr);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // Each pass uses a fresh socket. A failing socket() or listen(), a bind error other than
  // EADDRINUSE, or a holder of another user ends in Alone; "ok" gives Raised; a refusal, silence
  // or failed connect retries every 25 ms until the deadline.
  for (;;) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
      if (listen(fd, 8) == 0) return {InstanceClaim::Outcome::Primary, fd};
      close(fd);
      return {};
    }
    const bool taken = errno == EADDRINUSE;
    Asked asked = Asked::NoAnswer;
    if (taken && connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
      asked = ask_to_raise(fd, startup_id);
    }
    close(fd);
    if (!taken || asked == Asked::Stranger) return {};
    if (asked == Asked::Raised) return {InstanceClaim::Outcome::Raised, -1};
    // The holder is ending (it refused, or stopped listening): its name is free soon.
    if (std::chrono::steady_clock::now() >= deadline) return {};
    std::this_thread::sleep_for(kRetryPause);
  }
}

struct InstanceListener::Impl {
  std::shared_ptr<Raise> raise;  // shared with requests still being read
  ObjectRef<GSocketService> service;
};

namespace {

struct Request {
  std::shared_ptr<InstanceListener::Raise> raise;
  ObjectRef<GSocketConnection> conn;
  char buffer[kMaxRequest] = {};
};

void on_request(GObject* source, GAsyncResult* res, gpointer data) {
  // Owning the Request here frees it, and its connection reference, on every return. A refused
  // raise sends nothing, so the asker sees the connection close and tries again.
  std::unique_ptr<Request> r(static_cast<Request*>(data));
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), res, nullptr);
  if (n <= 0) return;
  // The whole request comes in one write: one line, "raise <startup-id>".
  std::string_view line(r->buffer, static_cast<std::size_t>(n));
  if (!line.starts_with(kRaise) || !line.ends_with('\n')) return;
  line.remove_prefix(kRaise.size());
  line.remove_suffix(1);
  if (!(*r->raise)(clean_startup_id(line))) return;  // ending: the new start waits for the name
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(r->conn.get()));
  g_output_stream_write_all(out, "ok\n", 3, nullptr, nullptr, nullptr);
}

gboolean on_incoming(GSocketService*, GSocketConnection* conn, GObject*, gpointer data) {
  // Connections from another user are claimed but never read; no reference is kept, so they close
  // without an answer.
  if (peer_uid(g_socket_get_fd(g_socket_connection_get_socket(conn))) != getuid()) return TRUE;
  auto* r =
      new Request{*static_cast<std::shared_ptr<InstanceListener::Raise>*>(data), ref_object(conn)};
  g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(conn)), r->buffer,
                            sizeof r->buffer, G_PRIORITY_DEFAULT, nullptr, on_request, r);
  return TRUE;
}

}  // namespace

// If the fd cannot be wrapped it is closed and service stays null, so the listener serves nothing
// and its destructor returns at once.
InstanceListener::InstanceListener(int listen_fd, Raise raise)
    : impl_(std::make_unique<Impl>(Impl{std::make_shared<Raise>(std::move(raise)), nullptr})) {
  g_autoptr(GSocket) socket = g_socket_new_from_fd(listen_fd, nullptr);
  if (!socket) {
    close(listen_fd);
    return;
  }
  impl_->service.reset(g_socket_service_new());
  g_socket_listener_add_socket(G_SOCKET_LISTENER(impl_->service.get()), socket, nullptr, nullptr);
  g_signal_connect(impl_->service.get(), "incoming", G_CALLBACK(on_incoming), &impl_->raise);
  g_socket_service_start(impl_->service.get());
}

InstanceListener::~InstanceListener() {
  if (!impl_->service) return;
  g_signal_handlers_disconnect_by_data(impl_->service.get(), &impl_->raise);
  g_socket_service_stop(impl_->service.get());
  // Closing the listening socket frees the name at once for the next shell.
  g_socket_listener_close(G_SOCKET_LISTENER(impl_->service.get()));
}

}  // namespace qm::shell::gtk
