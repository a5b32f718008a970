// Web-process side of the shell.
//
// Navigation: WebKitGTK gives the UI process no way to tell a top-level navigation from a
// frame's, so the decision is asked from here, where it is known: when the main frame's
// document request is about to be sent, the UI process's navigation hooks are asked over a
// local socket, and a refused request never leaves the web process.
//
// Bridge: every frame gets the page-side bridge object before its own scripts run. Each call
// is sent to the UI process stamped with the calling document's origin as the engine knew it
// when the object was made (read in an isolated world the page cannot touch), never with what
// the page says, and only while that document is still its frame's current one.
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "bridge/limits.hpp"
#include "bridge/page_script.hpp"
#include "platform/random_text.hpp"
#include "shell/gtk/webext/download_links.hpp"
#include "shell/gtk/webext/frame_consent.hpp"
#include "shell/gtk/webext/frame_dialogs.hpp"

namespace {

// Any request the UI refused is rewritten to this scheme, which the UI fails as cancelled:
// the window keeps its page, with no error page and no history entry.
constexpr const char* kRefusedUri = "qm-refused:navigation";
// Every page of this process waits while a question is out: a UI process that takes longer
// (its window thread stalled) refuses the navigation by its silence.
constexpr int kAnswerTimeoutMs = 5000;
// As the UI process reads at most; a longer address is refused here.
constexpr std::size_t kMaxQuestion = std::size_t{2} << 20;

std::string g_socket_path;
int g_fd = -1;

// MSG_NOSIGNAL: a UI process that has gone away is an error here, not a SIGPIPE.
bool write_all(int fd, const std::string& s) {
  const char* p = s.data();
  size_t left = s.size();
  while (left) {
    ssize_t n = send(fd, p, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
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
  // A question is small, but a UI process that stops reading must not hold this process.
  const timeval send_timeout{kAnswerTimeoutMs / 1000, 0};
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return false;
  }
  g_fd = fd;
  return true;
}

// Asks the UI process whether a top-level navigation may proceed. No answer means no.
bool ask_ui(guint64 page_id, const char* uri) {
  const std::string question = "N " + std::to_string(page_id) + " " + uri + "\n";
  if (question.size() > kMaxQuestion || std::strchr(uri, '\n')) return false;
  if (!connect_ui()) return false;
  if (!write_all(g_fd, question)) {
    close(g_fd);
    g_fd = -1;
    return false;
  }
  char answer[2];
  size_t got = 0;
  const gint64 deadline = g_get_monotonic_time() + gint64{kAnswerTimeoutMs} * 1000;
  while (got < sizeof answer) {
    const gint64 left_ms = (deadline - g_get_monotonic_time()) / 1000;
    pollfd p{g_fd, POLLIN, 0};
    const int ready = left_ms > 0 ? poll(&p, 1, static_cast<int>(left_ms)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    ssize_t n = read(g_fd, answer + got, sizeof answer - got);
    if (n < 0 && errno == EINTR) continue;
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
//
// Each bridge object is bound when it is made to its frame's document of that moment: the
// document's origin and a random token, both kept in the extension's own isolated world, whose
// global object the page cannot reach. A frame's new document gets new globals in every world
// whether or not its scripts may run, and the engine only tells about new documents whose
// scripts run; so each call checks that the frame's isolated global still holds the object's
// token and origin, and is refused otherwise.

WebKitWebExtension* g_extension = nullptr;
WebKitScriptWorld* g_isolated = nullptr;
constexpr const char* kTokenName = "qmDocumentToken";
constexpr const char* kGone = "the document that made this call is gone";
constexpr const char* kFrameStateKey = "qm-bridge-frame";
constexpr const char* kFrameIndexKey = "qm-bridge-frames";

#ifdef QUILLMERE_TEST_BUILD
std::size_t g_live_objects = 0;
std::size_t g_live_frames = 0;
#endif

// The document a bridge object was made for: fixed when the object is made.
struct Binding {
  guint64 page_id = 0;
  guint64 frame_id = 0;
  guint64 document = 0;    // numbers the documents of this process, never reused
  bool top_level = false;  // the page's main frame, whose document the shell loaded
  std::string origin;
  std::string token;
};

guint64 g_next_document = 1;

// What one bridge object calls as; owned by its native send function and freed with it.
struct BridgeObject {
  Binding binding;
  GWeakRef frame;
};

void free_bridge_object(gpointer data) {
  auto* object = static_cast<BridgeObject*>(data);
  g_weak_ref_clear(&object->frame);
  delete object;
#ifdef QUILLMERE_TEST_BUILD
  --g_live_objects;
#endif
}

// Per frame, on its WebKitFrame: the binding and delivery function of its newest bridge object.
struct FrameState {
  guint64 page_id;
  guint64 frame_id;
  Binding binding;  // document 0: none, or the UI has been told it is gone
  JSCValue* deliver = nullptr;
};

// Per page: its frames by id, for channel messages. A frame leaves it when it goes away.
using FrameIndex = std::unordered_map<guint64, WebKitFrame*>;

// Tells the UI process that a frame's document is gone: what that document started there stops
// and what it kept is released, as for the page's own document when the page changes.
void document_gone(FrameState& state) {
  if (state.binding.document == 0) return;
  if (WebKitWebPage* page = webkit_web_extension_get_page(g_extension, state.page_id)) {
    WebKitUserMessage* msg = webkit_user_message_new(
        "bridge-document-gone", g_variant_new("(tt)", state.frame_id, state.binding.document));
    webkit_web_page_send_message_to_view(page, msg, nullptr, nullptr, nullptr);
  }
  state.binding.document = 0;
}

void free_frame_state(gpointer data) {
  auto* state = static_cast<FrameState*>(data);
  if (WebKitWebPage* page = webkit_web_extension_get_page(g_extension, state->page_id)) {
    auto* index = static_cast<FrameIndex*>(g_object_get_data(G_OBJECT(page), kFrameIndexKey));
    if (index) index->erase(state->frame_id);
  }
  document_gone(*state);
  g_clear_object(&state->deliver);
  delete state;
#ifdef QUILLMERE_TEST_BUILD
  --g_live_frames;
#endif
}

FrameIndex& frame_index(WebKitWebPage* page) {
  auto* index = static_cast<FrameIndex*>(g_object_get_data(G_OBJECT(page), kFrameIndexKey));
  if (!index) {
    index = new FrameIndex;
    g_object_set_data_full(G_OBJECT(page), kFrameIndexKey, index,
                           [](gpointer p) { delete static_cast<FrameIndex*>(p); });
  }
  return *index;
}

FrameState& frame_state(WebKitWebPage* page, WebKitFrame* frame) {
  auto* state = static_cast<FrameState*>(g_object_get_data(G_OBJECT(frame), kFrameStateKey));
  if (!state) {
    state = new FrameState{webkit_web_page_get_id(page), webkit_frame_get_id(frame), {}};
    g_object_set_data_full(G_OBJECT(frame), kFrameStateKey, state, free_frame_state);
    frame_index(page)[state->frame_id] = frame;
#ifdef QUILLMERE_TEST_BUILD
    ++g_live_frames;
#endif
  }
  return *state;
}

// 22 letters and digits: more than 128 bits.
std::string new_token() {
  auto token = qm::platform::random_alphanumeric(22);
  return token ? std::move(*token) : std::string();
}

// A property of the frame's current global object in the isolated world, as text ("" if it
// is not a string).
std::string isolated_value(JSCContext* isolated, const char* name) {
  g_autoptr(JSCValue) v = jsc_context_get_value(isolated, name);
  if (!jsc_value_is_string(v)) return {};
  g_autofree gchar* s = jsc_value_to_string(v);
  return s ? s : "";
}

// Whether a JS value is a string equal to text.
bool js_text_equals(JSContextRef ctx, JSValueRef value, const std::string& text) {
  if (!value || !JSValueIsString(ctx, value)) return false;
  JSStringRef s = JSValueToStringCopy(ctx, value, nullptr);
  if (!s) return false;
  std::string utf8(JSStringGetMaximumUTF8CStringSize(s), '\0');
  utf8.resize(JSStringGetUTF8CString(s, utf8.data(), utf8.size()) - 1);
  JSStringRelease(s);
  return utf8 == text;
}

// Runs on every call, so it reads the two properties through the engine's C interface: about
// 1 us here, against 4 us through JSCValue wrappers.
bool still_current(const Binding& binding, WebKitFrame* frame) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  JSGlobalContextRef ctx = webkit_frame_get_javascript_context_for_script_world(frame, g_isolated);
#pragma GCC diagnostic pop
  if (!ctx) return false;  // the frame has no document any more
  static JSStringRef token_name = JSStringCreateWithUTF8CString(kTokenName);
  static JSStringRef origin_name = JSStringCreateWithUTF8CString("origin");
  JSObjectRef global = JSContextGetGlobalObject(ctx);
  return js_text_equals(ctx, JSObjectGetProperty(ctx, global, token_name, nullptr),
                        binding.token) &&
         js_text_equals(ctx, JSObjectGetProperty(ctx, global, origin_name, nullptr),
                        binding.origin);
}

void answer(JSCValue* done, bool ok, const char* text) {
  g_autoptr(JSCValue) result =
      jsc_value_function_call(done, G_TYPE_BOOLEAN, ok, G_TYPE_STRING, text, G_TYPE_NONE);
}

void on_bridge_reply(GObject* source, GAsyncResult* res, gpointer data) {
  g_autoptr(JSCValue) done = static_cast<JSCValue*>(data);  // the reference send_call took
  g_autoptr(WebKitUserMessage) reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), res, nullptr);
  gboolean ok = FALSE;
  const gchar* text = "the shell did not answer";
  GVariant* params = reply ? webkit_user_message_get_parameters(reply) : nullptr;
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(bs)"))) {
    g_variant_get(params, "(b&s)", &ok, &text);
  }
  answer(done, ok, text);
}

#ifdef QUILLMERE_TEST_BUILD
}  // namespace
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef);
namespace {

// Test build only: `plugin:bridge-test|web_process` is answered here, after a full garbage
// collection, with the bridge records alive in this process and its resident memory.
bool answer_test_probe(WebKitFrame* frame, const gchar* cmd, JSCValue* done) {
  if (g_strcmp0(cmd, "plugin:bridge-test|web_process") != 0) return false;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  JSSynchronousGarbageCollectForDebugging(webkit_frame_get_javascript_global_context(frame));
#pragma GCC diagnostic pop
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  const std::string text = "{\"frames\":" + std::to_string(g_live_frames) +
                           ",\"objects\":" + std::to_string(g_live_objects) + ",\"rssKiB\":" +
                           std::to_string(resident * (sysconf(_SC_PAGESIZE) / 1024)) + "}";
  answer(done, true, text.c_str());
  return true;
}
#endif

// Sends the call; its arguments become UTF-8 text only now.
void send_call(WebKitWebPage* page, WebKitFrame* frame, const Binding& binding, const char* cmd,
               JSCValue* args, JSCValue* done) {
  g_autofree gchar* text = jsc_value_to_string(args);
  if (!text || std::strlen(text) > qm::bridge::kMaxRequestBytes) {
    answer(done, false, qm::bridge::kTooLarge.data());
    return;
  }
  const gchar* uri = webkit_frame_get_uri(frame);
  WebKitUserMessage* msg = webkit_user_message_new(
      "bridge-call",
      g_variant_new("(ttbtssss)", binding.page_id, binding.frame_id, binding.top_level,
                    binding.document, binding.origin.c_str(), uri ? uri : "", cmd, text));
  webkit_web_page_send_message_to_view(page, msg, nullptr, on_bridge_reply, g_object_ref(done));
}

// A call with large arguments, held here while the UI process says whether it would run.
struct HeldCall {
  Binding binding;
  GWeakRef frame;
  std::string cmd;
  JSCValue* args;
  JSCValue* done;
  ~HeldCall() {
    g_weak_ref_clear(&frame);
    g_object_unref(args);
    g_object_unref(done);
  }
};

void on_admission(GObject* source, GAsyncResult* res, gpointer data) {
  std::unique_ptr<HeldCall> held(static_cast<HeldCall*>(data));
  g_autoptr(WebKitUserMessage) reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), res, nullptr);
  GVariant* params = reply ? webkit_user_message_get_parameters(reply) : nullptr;
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(bs)"))) {
    answer(held->done, false, "the shell did not answer");
    return;
  }
  gboolean admitted = FALSE;
  const gchar* refusal = nullptr;
  g_variant_get(params, "(b&s)", &admitted, &refusal);
  if (!admitted) {
    answer(held->done, false, refusal);
    return;
  }
  WebKitWebPage* page = webkit_web_extension_get_page(g_extension, held->binding.page_id);
  g_autoptr(WebKitFrame) frame = static_cast<WebKitFrame*>(g_weak_ref_get(&held->frame));
  if (!page || !frame || !still_current(held->binding, frame)) {
    answer(held->done, false, kGone);
    return;
  }
  send_call(page, frame, held->binding, held->cmd.c_str(), held->args, held->done);
}

// The page-side object's send(cmd, argsJson, argsLength, done); argsLength is the text's length
// in UTF-16 units, so a call over the limit is refused before its text is copied.
void native_send(JSCValue* cmd, JSCValue* args, JSCValue* length, JSCValue* done, gpointer data) {
  auto* object = static_cast<BridgeObject*>(data);
  if (!jsc_value_is_string(args) || !jsc_value_is_function(done)) return;
  WebKitWebPage* page = webkit_web_extension_get_page(g_extension, object->binding.page_id);
  g_autoptr(WebKitFrame) frame = static_cast<WebKitFrame*>(g_weak_ref_get(&object->frame));
  if (!page || !frame || !still_current(object->binding, frame)) {
    answer(done, false, kGone);
    return;
  }
  const double units = jsc_value_is_number(length) ? jsc_value_to_double(length) : 0;
  if (units > static_cast<double>(qm::bridge::kMaxRequestBytes)) {
    answer(done, false, qm::bridge::kTooLarge.data());
    return;
  }
  g_autofree gchar* key = jsc_value_is_string(cmd) ? jsc_value_to_string(cmd) : g_strdup("");
#ifdef QUILLMERE_TEST_BUILD
  if (answer_test_probe(frame, key, done)) return;
#endif
  // UTF-8 takes at most 3 bytes per UTF-16 unit.
  if (units * 3 <= static_cast<double>(qm::bridge::kAskFirstBytes)) {
    send_call(page, frame, object->binding, key, args, done);
    return;
  }
  // Large arguments cross to the UI process only for a call that the policy admits: a frame
  // that floods the bridge with refused calls costs the shell one small message each.
  auto* held = new HeldCall{
      object->binding, {}, key, JSC_VALUE(g_object_ref(args)), JSC_VALUE(g_object_ref(done))};
  g_weak_ref_init(&held->frame, frame);
  const gchar* uri = webkit_frame_get_uri(frame);
  WebKitUserMessage* msg = webkit_user_message_new(
      "bridge-admit", g_variant_new("(ttbsss)", object->binding.page_id, object->binding.frame_id,
                                    object->binding.top_level, object->binding.origin.c_str(),
                                    uri ? uri : "", key));
  webkit_web_page_send_message_to_view(page, msg, nullptr, on_admission, held);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (world != webkit_script_world_get_default()) return;
  std::string token = new_token();
  if (token.empty()) return;  // no object rather than one anyone could call as
  g_autoptr(JSCContext) isolated = webkit_frame_get_js_context_for_script_world(frame, g_isolated);
  if (!isolated) return;
  auto* object = new BridgeObject{{webkit_web_page_get_id(page), webkit_frame_get_id(frame),
                                   g_next_document++, webkit_frame_is_main_frame(frame) != FALSE,
                                   isolated_value(isolated, "origin"), std::move(token)},
                                  {}};
  g_weak_ref_init(&object->frame, frame);
#ifdef QUILLMERE_TEST_BUILD
  ++g_live_objects;
#endif
  g_autoptr(JSCContext) ctx = webkit_frame_get_js_context_for_script_world(frame, world);
  g_autoptr(JSCValue) setup = jsc_context_evaluate(
      ctx, qm::bridge::kPageScript.data(), static_cast<gssize>(qm::bridge::kPageScript.size()));
  g_autoptr(JSCValue) send = jsc_value_new_function(
      ctx, nullptr, G_CALLBACK(native_send), object, free_bridge_object, G_TYPE_NONE, 4,
      JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  g_autoptr(JSCValue) deliver = jsc_value_function_call(setup, JSC_TYPE_VALUE, send, G_TYPE_NONE);
  if (deliver && jsc_value_is_function(deliver)) {
    g_autoptr(JSCValue) mark = jsc_value_new_string(isolated, object->binding.token.c_str());
    jsc_context_set_value(isolated, kTokenName, mark);
    FrameState& state = frame_state(page, frame);
    document_gone(state);
    state.binding = object->binding;
    g_clear_object(&state.deliver);
    state.deliver = static_cast<JSCValue*>(g_steal_pointer(&deliver));
  } else {
    // The window already holds a bridge object (WebKit kept the window for this document): it
    // stays, with its binding.
    jsc_context_clear_exception(ctx);
  }
}

// Channel messages from the UI process: "(ts)" frame id and a JSON batch.
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), "channel") != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ts)"))) return TRUE;
  guint64 frame = 0;
  const gchar* batch = nullptr;
  g_variant_get(params, "(t&s)", &frame, &batch);
  auto& index = frame_index(page);
  auto it = index.find(frame);
  if (it == index.end()) return TRUE;
  auto* state = static_cast<FrameState*>(g_object_get_data(G_OBJECT(it->second), kFrameStateKey));
  if (!state || !state->deliver) return TRUE;
  // The frame moved on to a document that made no bridge object (no scripts run there): the
  // old document's messages go nowhere, and the UI process stops what it started.
  if (!still_current(state->binding, it->second)) {
    document_gone(*state);
    g_clear_object(&state->deliver);
    return TRUE;
  }
  {
    g_autoptr(JSCValue) result =
        jsc_value_function_call(state->deliver, G_TYPE_STRING, batch, G_TYPE_NONE);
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
  const gchar* dialog_tag = nullptr;
  g_variant_get(const_cast<GVariant*>(data), "(&s&s)", &path, &dialog_tag);
  g_socket_path = path ? path : "";
  g_extension = extension;
  g_isolated = webkit_script_world_new();
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  qm::webext::guard_consent_requests(extension, g_isolated);
  qm::webext::tag_script_dialogs(g_isolated, dialog_tag ? dialog_tag : "");
  qm::webext::report_top_level_link_clicks(extension, g_isolated);
}
