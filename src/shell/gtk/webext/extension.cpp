// Web-process side of the shell.
//
// Navigation: WebKitGTK gives the UI process no way to tell a top-level navigation from a
// frame's, so the decision is asked from here, where it is known: when the main frame's
// document request is about to be sent, the UI process's navigation hooks are asked over a
// local socket, and a refused request never leaves the web process.
//
// Bridge: every frame gets the page-side bridge object before its own scripts run. Each call
// is sent to the UI process stamped with the calling frame's origin and address as the engine
// knows them (read in an isolated world the page cannot touch), never with what the page says.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <string>
#include <unordered_map>

#include "bridge/page_script.hpp"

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

// ---- Bridge ------------------------------------------------------------------------------

WebKitWebExtension* g_extension = nullptr;
WebKitScriptWorld* g_isolated = nullptr;
// Per frame: the delivery function of its current document's bridge object.
std::unordered_map<guint64, JSCValue*> g_deliver;

// What a frame's bridge object sends for: made with the object, one per document.
struct FrameRef {
  guint64 page_id;
  guint64 frame_id;
  WebKitFrame* frame;  // owned reference
  std::string origin;  // the document's origin, read at its first call
};

// Per frame: the FrameRef of its current document's bridge object. A bridge object taken by
// another frame outlives its document; once the frame shows another document, calls through
// the old object are refused rather than made with the new document's origin and address.
std::unordered_map<guint64, FrameRef*> g_current;

void free_frame_ref(gpointer data) {
  auto* ref = static_cast<FrameRef*>(data);
  if (auto it = g_current.find(ref->frame_id); it != g_current.end() && it->second == ref)
    g_current.erase(it);
  g_object_unref(ref->frame);
  delete ref;
}

std::string frame_origin(WebKitFrame* frame) {
  JSCContext* ctx = webkit_frame_get_js_context_for_script_world(frame, g_isolated);
  JSCValue* v = jsc_context_evaluate(ctx, "self.origin", -1);
  gchar* s = jsc_value_to_string(v);
  std::string origin = s ? s : "null";
  g_free(s);
  g_object_unref(v);
  g_object_unref(ctx);
  return origin;
}

void on_bridge_reply(GObject* source, GAsyncResult* res, gpointer data) {
  auto* done = static_cast<JSCValue*>(data);
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), res, nullptr);
  gboolean ok = FALSE;
  const gchar* text = "the shell did not answer";
  GVariant* params = reply ? webkit_user_message_get_parameters(reply) : nullptr;
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(bs)"))) {
    g_variant_get(params, "(b&s)", &ok, &text);
  }
  JSCValue* r = jsc_value_function_call(done, G_TYPE_BOOLEAN, ok, G_TYPE_STRING, text, G_TYPE_NONE);
  if (r) g_object_unref(r);
  if (reply) g_object_unref(reply);
  g_object_unref(done);
}

void native_send(JSCValue* payload, JSCValue* done, gpointer data) {
  auto* ref = static_cast<FrameRef*>(data);
  WebKitWebPage* page = webkit_web_extension_get_page(g_extension, ref->page_id);
  if (!page || !jsc_value_is_string(payload) || !jsc_value_is_function(done)) return;
  if (auto it = g_current.find(ref->frame_id); it == g_current.end() || it->second != ref) {
    JSCValue* r = jsc_value_function_call(done, G_TYPE_BOOLEAN, FALSE, G_TYPE_STRING,
                                          "the document that made this call is gone", G_TYPE_NONE);
    if (r) g_object_unref(r);
    return;
  }
  // A document's origin never changes, and the object is refused once its document is gone.
  if (ref->origin.empty()) ref->origin = frame_origin(ref->frame);
  gchar* text = jsc_value_to_string(payload);
  const gchar* uri = webkit_frame_get_uri(ref->frame);
  WebKitUserMessage* msg = webkit_user_message_new(
      "bridge-call", g_variant_new("(ttsss)", ref->page_id, ref->frame_id, ref->origin.c_str(),
                                   uri ? uri : "", text));
  g_free(text);
  webkit_web_page_send_message_to_view(page, msg, nullptr, on_bridge_reply, g_object_ref(done));
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (world != webkit_script_world_get_default()) return;
  JSCContext* ctx = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* setup = jsc_context_evaluate(ctx, qm::bridge::kPageScript.data(),
                                         static_cast<gssize>(qm::bridge::kPageScript.size()));
  guint64 id = webkit_frame_get_id(frame);
  auto* ref = new FrameRef{webkit_web_page_get_id(page), id, WEBKIT_FRAME(g_object_ref(frame)), {}};
  JSCValue* send =
      jsc_value_new_function(ctx, nullptr, G_CALLBACK(native_send), ref, free_frame_ref,
                             G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  JSCValue* deliver = jsc_value_function_call(setup, JSC_TYPE_VALUE, send, G_TYPE_NONE);
  if (auto it = g_deliver.find(id); it != g_deliver.end()) g_object_unref(it->second);
  if (deliver && jsc_value_is_function(deliver)) {
    g_deliver[id] = deliver;
    g_current[id] = ref;
  } else {
    g_deliver.erase(id);
    if (deliver) g_object_unref(deliver);
  }
  g_object_unref(send);
  g_object_unref(setup);
  g_object_unref(ctx);
}

// Channel messages from the UI process: "(ts)" frame id and a JSON batch.
gboolean on_page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), "channel") != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ts)"))) return TRUE;
  guint64 frame = 0;
  const gchar* batch = nullptr;
  g_variant_get(params, "(t&s)", &frame, &batch);
  if (auto it = g_deliver.find(frame); it != g_deliver.end()) {
    JSCValue* r = jsc_value_function_call(it->second, G_TYPE_STRING, batch, G_TYPE_NONE);
    if (r) g_object_unref(r);
  }
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
  const gchar* path = nullptr;
  g_variant_get(const_cast<GVariant*>(data), "(&s)", &path);
  g_socket_path = path ? path : "";
  g_extension = extension;
  g_isolated = webkit_script_world_new();
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
