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
}

void BridgeHost::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document in the main frame: the old page, what it kept and the commands it started
  // are gone. The new page gets a table of its own, so a late answer cannot store into it.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* self = static_cast<BridgeHost*>(data);
  self->resources_->clear();
  self->resources_ = std::make_shared<bridge::ResourceTable>();
  std::lock_guard lock(self->sink_state_->mutex);
  self->sink_state_->pending.clear();
}

gboolean BridgeHost::on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  auto* self = static_cast<BridgeHost*>(data);
  if (g_strcmp0(webkit_user_message_get_name(message), "bridge-call") != 0) return FALSE;
#ifdef QUILLMERE_TEST_BUILD
  bench_probe::mark(bench_probe::Kind::Bridge);
#endif
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ttbsss)"))) return FALSE;
  guint64 page = 0, frame = 0;
  gboolean top_level = FALSE;
  const gchar *origin = nullptr, *url = nullptr, *payload = nullptr;
  g_variant_get(params, "(ttb&s&s&s)", &page, &frame, &top_level, &origin, &url, &payload);
  if (page != webkit_web_view_get_page_id(view)) return FALSE;

  bridge::Caller caller{self->window_label_,
                        self->webview_label_,
                        origin,
                        bridge::policy_url(url, origin),
                        page,
                        frame,
                        top_level != FALSE};
  // The reference goes with the reply function, whether or not an answer ever comes.
  std::shared_ptr<WebKitUserMessage> held = ref_object(message);
  self->dispatcher_->dispatch(
      std::move(caller), payload, self->resources_,
      std::make_shared<Sink>(self->sink_state_, frame, self->resources_->page_stop()),
      [message = std::move(held)](bridge::CommandResult result) {
        // A value's text is JSON (NUL escaped, broken UTF-8 replaced); an error's is made so.
        std::string text =
            result ? result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                   : bridge::page_text(result.error());
        WebKitUserMessage* reply = webkit_user_message_new(
            "bridge-reply", g_variant_new("(bs)", result.has_value(), text.c_str()));
        webkit_user_message_send_reply(message.get(), reply);
      });
  return TRUE;
}

}  // namespace qm::shell::gtk
