// Web-process side of the shell. WebKitGTK gives the UI process no way to tell a top-level
// navigation from a frame's, so the decision is asked from here, where it is known: when the
// main frame's document request is about to be sent, the UI process's navigation hooks are
// asked over a local socket, and a refused request never leaves the web process.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <string>

namespace {

// Any request the UI refused is rewritten to this scheme, which the UI fails as cancelled:
// the window keeps its page, with no error page and no history entry.
constexpr const char* kRefusedUri = "qm-refused:navigation";
constexpr int kAnswerTimeoutMs = 15000;

std::string g_socket_path;
int g_fd = -1;

bool write_all(int fd, const std::string& s) {
  const char* p = s.data();
  size_t left = s.size();
  while (left) {
    ssize_t n = write(fd, p, left);
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool connect_ui() {
  if (g_fd >= 0) return true;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (fd < 0 || g_socket_path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, g_socket_path.c_str(), g_socket_path.size() + 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return false;
  }
  g_fd = fd;
  return true;
}

// Asks the UI process whether a top-level navigation may proceed. No answer means no.
bool ask_ui(guint64 page_id, const char* uri) {
  if (!connect_ui()) return false;
  if (!write_all(g_fd, "N " + std::to_string(page_id) + " " + uri + "\n")) {
    close(g_fd);
    g_fd = -1;
    return false;
  }
  char answer[2];
  size_t got = 0;
  while (got < sizeof answer) {
    pollfd p{g_fd, POLLIN, 0};
    if (poll(&p, 1, kAnswerTimeoutMs) <= 0) break;
    ssize_t n = read(g_fd, answer + got, sizeof answer - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != sizeof answer) {
    close(g_fd);
    g_fd = -1;
    return false;
  }
  return answer[0] == '1';
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request,
                         WebKitURIResponse* redirected, gpointer) {
  const char* page_uri = webkit_web_page_get_uri(page);
  const char* uri = webkit_uri_request_get_uri(request);
  if (!page_uri || !uri) return FALSE;
  // When the main frame starts a document load, the page's address is already the new one;
  // a redirect of it comes with the response whose address the page holds.
  const char* own = redirected ? webkit_uri_response_get_uri(redirected) : uri;
  if (!own || std::strcmp(own, page_uri) != 0) return FALSE;
  if (std::strncmp(uri, "qm-refused:", 11) == 0) return FALSE;
  if (!ask_ui(webkit_web_page_get_id(page), uri)) {
    webkit_uri_request_set_uri(request, kRefusedUri);
  }
  return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  const gchar* path = nullptr;
  g_variant_get(const_cast<GVariant*>(data), "(&s)", &path);
  g_socket_path = path ? path : "";
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
