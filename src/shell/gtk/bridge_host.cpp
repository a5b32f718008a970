#include "shell/gtk/bridge_host.hpp"

#include <charconv>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "bridge/page_text.hpp"
#include "bridge/request.hpp"
#include "shell/gtk/bench_probe.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/main_loop.hpp"

namespace qm::shell::gtk {

namespace {

// A message that follows a batch sent less than kStreamGap ago belongs to a stream, and waits up
// to kBatchWindow for more; any other is sent at once, and so is a batch that has grown to
// kFullBatch. Each batch costs a wake-up of the window thread and a message to the web process,
// and a download (a message per 16 KiB received) otherwise went out in batches of a dozen
// messages; a sender that outruns the page fills batches quickly and keeps them flowing.
constexpr auto kStreamGap = std::chrono::milliseconds(4);
constexpr guint kBatchWindowMs = 2;
constexpr std::size_t kFullBatch = 64 * 1024;

}  // namespace

// Channel messages wait here per frame until the window thread sends them as one batch.
struct SinkState {
  std::mutex mutex;
  WebKitWebView* view = nullptr;  // null once the webview is gone
  // frame -> its batch so far: "[", then "[id,payload]," per message
  std::map<std::uint64_t, std::string> pending;
  bool flush_scheduled = false;
  bool flush_delayed = false;  // the scheduled flush waits for the batch window
  std::chrono::steady_clock::time_point last_flush;

  void flush() {
    std::map<std::uint64_t, std::string> batches;
    WebKitWebView* v;
    {
      std::lock_guard lock(mutex);
      batches.swap(pending);
      flush_scheduled = false;
      flush_delayed = false;
      last_flush = std::chrono::steady_clock::now();
      v = view;
    }
    if (!v) return;
    for (auto& [frame, batch] : batches) {
      batch.back() = ']';  // the last item's comma
      WebKitUserMessage* msg =
          webkit_user_message_new("channel", g_variant_new("(ts)", frame, batch.c_str()));
      webkit_web_view_send_message_to_page(v, msg, nullptr, nullptr, nullptr);
    }
  }
};

struct BridgeHost::Sink final : bridge::ChannelSink {
  Sink(std::shared_ptr<SinkState> s, std::uint64_t f, std::stop_token p)
      : state(std::move(s)), frame(f), page(std::move(p)) {}
  void deliver(std::uint32_t callback_id, std::string payload_json) override {
    char id[16];
    const std::string_view id_text(id, std::to_chars(id, id + sizeof id, callback_id).ptr);
    bool now = false;
    bool later = false;
    {
      std::lock_guard lock(state->mutex);
      // The next document may have the same frame id; it never gets the gone page's messages
      // (checked under the lock that the page's end takes to drop what waits).
      if (page.stop_requested()) return;
      // Written straight into the frame's batch: no text per message but the payload's own.
      std::string& batch = state->pending[frame];
      batch += batch.empty() ? "[[" : "[";
      batch += id_text;
      batch += ',';
      batch += payload_json;
      batch += "],";
      if (!state->flush_scheduled) {
        state->flush_scheduled = true;
        later = std::chrono::steady_clock::now() - state->last_flush < kStreamGap;
        now = !later;
        state->flush_delayed = later;
      } else if (state->flush_delayed && batch.size() >= kFullBatch) {
        // A flush runs sooner; the waiting one then finds little or nothing to send.
        state->flush_delayed = false;
        now = true;
      }
    }
    if (now) invoke_on_main([s = state] { s->flush(); });
    if (later) post_to_main_after(kBatchWindowMs, [s = state] { s->flush(); });
  }
  std::shared_ptr<SinkState> state;
  std::uint64_t frame;
  std::stop_token page;  // stopped when the page that made the call is gone
};

BridgeHost::BridgeHost(WebKitWebView* view, std::string window_label, std::string webview_label,
                       bridge::Dispatcher* dispatcher)
    : view_(view),
      window_label_(std::move(window_label)),
      webview_label_(std::move(webview_label)),
      dispatcher_(dispatcher),
      resources_(std::make_shared<bridge::ResourceTable>()),
      sink_state_(std::make_shared<SinkState>()) {
  sink_state_->view = view;
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_message), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

BridgeHost::~BridgeHost() {
  g_signal_handlers_disconnect_by_data(view_, this);
  std::lock_guard lock(sink_state_->mutex);
  sink_state_->view = nullptr;
  resources_->clear();
  for (auto& [frame, doc] : frames_) doc.resources->clear();
}

std::size_t BridgeHost::release_all() {
  std::size_t released = resources_->size();
  resources_->clear();
  for (auto& [frame, doc] : frames_) {
    released += doc.resources->size();
    doc.resources->clear();
  }
  return released;
}

void BridgeHost::end_frame_documents() {
  for (auto& [frame, doc] : frames_) doc.resources->clear();
  frames_.clear();
}

void BridgeHost::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document in the main frame: the old page, its frames, what they kept and the commands
  // they started are gone. The new page gets a table of its own, so a late answer cannot store
  // into it.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* self = static_cast<BridgeHost*>(data);
  self->resources_->clear();
  self->resources_ = std::make_shared<bridge::ResourceTable>();
  self->end_frame_documents();
  std::lock_guard lock(self->sink_state_->mutex);
  self->sink_state_->pending.clear();
}

std::shared_ptr<bridge::ResourceTable> BridgeHost::resources_for(std::uint64_t frame, bool main,
                                                                 std::uint64_t document) {
  if (main) return resources_;
  FrameDocument& doc = frames_[frame];
  if (doc.document != document) {
    // The extension numbers documents in order: a call from an older one than this frame's
    // newest cannot be admitted, and its document's commands have been stopped.
    if (doc.resources) doc.resources->clear();
    doc = {document, std::make_shared<bridge::ResourceTable>()};
  }
  return doc.resources;
}

void BridgeHost::end_document(std::uint64_t frame, std::uint64_t document) {
  auto it = frames_.find(frame);
  if (it == frames_.end() || it->second.document != document) return;
  it->second.resources->clear();
  frames_.erase(it);
  std::lock_guard lock(sink_state_->mutex);
  sink_state_->pending.erase(frame);
}

namespace {

void send_reply(WebKitUserMessage* message, bool ok, const char* text) {
  webkit_user_message_send_reply(
      message, webkit_user_message_new("bridge-reply", g_variant_new("(bs)", ok, text)));
}

}  // namespace

gboolean BridgeHost::on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  auto* self = static_cast<BridgeHost*>(data);
  const char* name = webkit_user_message_get_name(message);
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params) return FALSE;
  // A call names its page first; another page's (a view swapped in) is not ours.
  auto call_of_this_page = [&](const char* wanted, const char* type) {
    if (g_strcmp0(name, wanted) != 0 || !g_variant_is_of_type(params, G_VARIANT_TYPE(type))) {
      return false;
    }
    guint64 page = 0;
    g_variant_get_child(params, 0, "t", &page);
    return page == webkit_web_view_get_page_id(view);
  };
  if (call_of_this_page("bridge-call", "(ttbtssss)")) {
#ifdef QUILLMERE_TEST_BUILD
    bench_probe::mark(bench_probe::Kind::Bridge);
#endif
    self->on_call(message, params);
    return TRUE;
  }
  if (call_of_this_page("bridge-admit", "(ttbsss)")) {
    self->on_admit(message, params);
    return TRUE;
  }
  if (g_strcmp0(name, "bridge-document-gone") == 0 &&
      g_variant_is_of_type(params, G_VARIANT_TYPE("(tt)"))) {
    guint64 frame = 0, document = 0;
    g_variant_get(params, "(tt)", &frame, &document);
    self->end_document(frame, document);
    return TRUE;
  }
  return FALSE;
}

void BridgeHost::on_admit(WebKitUserMessage* message, GVariant* params) {
  guint64 page = 0, frame = 0;
  gboolean top_level = FALSE;
  const gchar *origin = nullptr, *url = nullptr, *cmd = nullptr;
  g_variant_get(params, "(ttb&s&s&s)", &page, &frame, &top_level, &origin, &url, &cmd);
  const bridge::Caller caller{
      window_label_, webview_label_,    origin, bridge::policy_url(url, origin), page,
      frame,         top_level != FALSE};
  auto refused = dispatcher_->refusal(caller, cmd);
  send_reply(message, !refused, refused ? bridge::page_text(*refused).c_str() : "");
}

void BridgeHost::on_call(WebKitUserMessage* message, GVariant* params) {
  guint64 page = 0, frame = 0, document = 0;
  gboolean main = FALSE;
  const gchar *origin = nullptr, *url = nullptr, *cmd = nullptr, *args = nullptr;
  g_variant_get(params, "(ttbt&s&s&s&s)", &page, &frame, &main, &document, &origin, &url, &cmd,
                &args);
  // The arguments' size is known without reading them: the text's length in the message.
  g_autoptr(GVariant) args_value = g_variant_get_child_value(params, 7);
  const std::string_view args_text(args, g_variant_get_size(args_value) - 1);

  bridge::Caller caller{
      window_label_, webview_label_, origin,       bridge::policy_url(url, origin),
      page,          frame,          main != FALSE};
  auto resources = resources_for(frame, main, document);
  // The reference goes with the reply function, whether or not an answer ever comes.
  std::shared_ptr<WebKitUserMessage> held = ref_object(message);
  dispatcher_->dispatch_call(std::move(caller), cmd, args_text, resources,
                             std::make_shared<Sink>(sink_state_, frame, resources->page_stop()),
                             [message = std::move(held)](bridge::CommandResult result) {
                               // A value's text is JSON (NUL escaped, broken UTF-8 replaced); an
                               // error's is made so.
                               std::string text =
                                   result ? result->dump(-1, ' ', false,
                                                         nlohmann::json::error_handler_t::replace)
                                          : bridge::page_text(result.error());
                               send_reply(message.get(), result.has_value(), text.c_str());
                             });
}

}  // namespace qm::shell::gtk
