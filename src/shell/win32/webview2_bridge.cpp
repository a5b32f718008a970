/*
 * Connects a WebView2 control and its frames to a bridge dispatcher over web messages. A document
 * first sends a hello with a nonce and gets a token from FrameDocuments; its calls must carry that
 * token, are dispatched with the caller's labels, origin and frame, and are answered with a reply
 * carrying token and id, while channel messages travel through a DocumentSink. The State is held
 * by WebviewBridge alone and weakly by every engine handler and pending answer, and each answer is
 * dropped once its document is no longer current. Nothing arrives until attach registers the
 * handlers.
 */
#include "shell/win32/webview2_bridge.hpp"

#include <nlohmann/json.hpp>

#include "bridge/page_text.hpp"
#include "bridge/request.hpp"
#include "platform/random_text.hpp"
#include "web/url.hpp"

namespace qm::shell::win32 {

namespace {

constexpr const char* kGone = "the document that made this call is gone";
using core::FrameDocuments;

std::string new_token() {
  auto text = platform::random_alphanumeric(32);
  // Without the system's random source no token is made, and every call is refused as gone.
  return text ? std::move(*text) : std::string();
}

// The origin of the document at address, as the engine's source names it: opaque for the
// addresses whose documents have no origin of their own to show (about:, data:).
std::string origin_of(const std::string& address) {
  // An address parse_url rejects also counts as opaque.
  auto url = web::parse_url(address);
  return url ? url->origin() : "null";
}

}  // namespace

// Everything the engine handlers and answers touch; frames holds each frame's interface under the
// key FrameDocuments knows it by.
struct WebviewBridge::State : std::enable_shared_from_this<State> {
  State(std::string w, std::string v, bridge::Dispatcher& d, Poster p)
      : window_label(std::move(w)),
        webview_label(std::move(v)),
        dispatcher(d),
        post(std::move(p)),
        documents(new_token) {}

  std::string window_label, webview_label;
  bridge::Dispatcher& dispatcher;
  Poster post;
  FrameDocuments documents;
  // Replaced, not just cleared, at each new top-level document; calls still running keep the old
  // table.
  std::shared_ptr<bridge::ResourceTable> resources = std::make_shared<bridge::ResourceTable>();
  ComPtr<ICoreWebView2> webview;
  std::map<std::uint64_t, ComPtr<ICoreWebView2Frame2>> frames;
  // Keys only count up past the top frame's, so a destroyed frame's key is not handed out again.
  std::uint64_t next_frame = FrameDocuments::kTopFrame + 1;
  // Set by the destructor; from then on send does nothing.
  bool closed = false;

  void send(std::uint64_t frame, const nlohmann::json& message) {
    if (closed) return;
    // Broken UTF-8 in the message's strings is replaced instead of making dump throw.
    const std::wstring text = platform::windows::to_wide(
        message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    // The top frame posts through the webview; a key with no live frame drops the message.
    if (frame == FrameDocuments::kTopFrame) {
      if (webview) webview->PostWebMessageAsJson(text.c_str());
    } else if (auto it = frames.find(frame); it != frames.end()) {
      it->second->PostWebMessageAsJson(text.c_str());
    }
  }

  void top_document_changed() {
    // The old page, what it kept and the commands it started are gone; the new page gets a table
    // of its own, so a late answer cannot store into it.
    documents.committed(FrameDocuments::kTopFrame);
    // Cleared before it is replaced, so whoever still holds the old table finds it empty.
    resources->clear();
    resources = std::make_shared<bridge::ResourceTable>();
  }

  void received(std::uint64_t frame, ICoreWebView2WebMessageReceivedEventArgs* args);
  void call(std::uint64_t frame, const std::string& source, const nlohmann::json& m);
  HRESULT watch_frame(ICoreWebView2Frame* frame);
};

// A channel's messages go to the document that made the call, while it is current.
struct DocumentSink final : bridge::ChannelSink {
  DocumentSink(std::weak_ptr<WebviewBridge::State> s, FrameDocuments::Document d, std::string t,
               WebviewBridge::Poster p, std::stop_token page)
      : state(std::move(s)),
        document(d),
        token(std::move(t)),
        post(std::move(p)),
        page_stop(std::move(page)) {}
  void deliver(std::uint32_t callback_id, std::string payload_json) override {
    // Once the page's stop is requested, deliveries are not even posted.
    if (page_stop.stop_requested()) return;
    // The batch is JSON text of [callback id, payload] pairs: callback 7 with payload {} gives
    // [[7,{}]]. It goes to the page as a string field.
    std::string batch = "[[" + std::to_string(callback_id) + "," + payload_json + "]]";
    // Everything is captured by value; whether the document is still current is checked when the
    // posted task runs, so a page that navigated away meanwhile gets nothing.
    post([state = state, document = document, token = token, batch = std::move(batch)] {
      auto s = state.lock();
      if (!s || !s->documents.is_current(document)) return;
      s->send(document.frame, {{"quillmere", "channel"}, {"token", token}, {"batch", batch}});
    });
  }
  std::weak_ptr<WebviewBridge::State> state;
  FrameDocuments::Document document;
  std::string token;
  WebviewBridge::Poster post;
  std::stop_token page_stop;
};

void WebviewBridge::State::received(std::uint64_t frame,
                                    ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR source_text = nullptr, json_text = nullptr;
  // A failed read passes null on to take_string.
  if (FAILED(args->get_Source(&source_text))) source_text = nullptr;
  const std::string source = take_string(source_text);
  if (FAILED(args->get_WebMessageAsJson(&json_text))) return;
  // Parsing without exceptions: bad JSON yields a discarded value, which fails the object test
  // below.
  const auto m = nlohmann::json::parse(take_string(json_text), nullptr, false);
  if (!m.is_object()) return;
  const auto kind = m.find("quillmere");
  if (kind == m.end() || !kind->is_string()) return;

  if (*kind == "hello") {
    const auto nonce = m.find("nonce");
    if (nonce == m.end() || !nonce->is_string()) return;
    // What the document's own object saw at its start can only make it opaque: a sandboxed
    // frame's address names an origin its document does not have.
    const auto origin = m.find("origin");
    const bool opaque = origin != m.end() && origin->is_string() && *origin == "null";
    const std::string token = documents.greet(frame, opaque);
    // An empty token from greet means the hello gets no answer at all.
    if (token.empty()) return;
    // The nonce is echoed back so the page can pair the token with its own hello.
    send(frame, {{"quillmere", "token"}, {"nonce", *nonce}, {"token", token}});
  } else if (*kind == "call") {
    call(frame, source, m);
  }
}

void WebviewBridge::State::call(std::uint64_t frame, const std::string& source,
                                const nlohmann::json& m) {
  const auto id = m.find("id");
  const auto token = m.find("token");
  const auto payload = m.find("payload");
  // A malformed call gets no reply: without an id and a token the page could not match one.
  if (id == m.end() || !id->is_number_unsigned() || token == m.end() || !token->is_string() ||
      payload == m.end() || !payload->is_string()) {
    return;
  }
  const std::string token_text = *token;
  const auto document = documents.check(frame, token_text);
  if (!document) {
    // Not the frame's current document: its token is gone with it, or it never had one.
    send(frame, {{"quillmere", "reply"},
                 {"token", token_text},
                 {"id", *id},
                 {"ok", false},
                 {"text", kGone}});
    return;
  }
  // An opaque document's origin is null whatever its address says; otherwise it comes from the
  // engine's source address.
  const std::string origin = document->opaque ? "null" : origin_of(source);
  // Only the top-level document can be a built-in page with built-in rights.
  bridge::Caller caller{window_label,
                        webview_label,
                        origin,
                        bridge::policy_url(source, origin),
                        document->generation,
                        frame,
                        frame == FrameDocuments::kTopFrame};
  // The sink holds the bridge weakly and this table's page stop, so channel traffic ends with the
  // page as well as with the bridge.
  auto sink = std::make_shared<DocumentSink>(weak_from_this(), *document, token_text, post,
                                             resources->page_stop());
  // The dispatcher gets the current table; the completion captures document, token and id by value
  // and the State weakly.
  dispatcher.dispatch(std::move(caller), payload->get<std::string>(), resources, std::move(sink),
                      [state = weak_from_this(), document = *document, token = token_text,
                       id = *id](bridge::CommandResult result) {
                        auto s = state.lock();
                        // A result for a document since replaced or removed, or after the bridge
                        // is gone, is dropped.
                        if (!s || !s->documents.is_current(document)) return;
                        // A value's text is JSON (broken UTF-8 replaced); an error's is made so.
                        std::string text =
                            result ? result->dump(-1, ' ', false,
                                                  nlohmann::json::error_handler_t::replace)
                                   : bridge::page_text(result.error());
                        s->send(document.frame, {{"quillmere", "reply"},
                                                 {"token", token},
                                                 {"id", id},
                                                 {"ok", result.has_value()},
                                                 {"text", std::move(text)}});
                      });
}

HRESULT WebviewBridge::State::watch_frame(ICoreWebView2Frame* raw) {
  auto frame = ComPtr<ICoreWebView2Frame>(raw).as<ICoreWebView2Frame2>(IID_ICoreWebView2Frame2);
  // Such a frame never gets a key, so its messages never reach received.
  if (!frame) return S_OK;  // a runtime without per-frame messages: the frame cannot call
  const std::uint64_t key = next_frame++;
  // Known to documents before any handler below can fire for this key.
  documents.added(key);
  frames[key] = frame;
  std::weak_ptr<State> weak = weak_from_this();
  // One token variable serves every registration; nothing here removes these handlers, and once
  // the State is gone their weak capture makes them do nothing.
  EventRegistrationToken t;
  frame->add_WebMessageReceived(
      make_handler<ICoreWebView2FrameWebMessageReceivedEventHandler>(
          IID_ICoreWebView2FrameWebMessageReceivedEventHandler,
          [weak, key](ICoreWebView2Frame*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            if (auto s = weak.lock()) s->received(key, args);
            return S_OK;
          })
          .get(),
      &t);
  frame->add_ContentLoading(
      make_handler<ICoreWebView2FrameContentLoadingEventHandler>(
          IID_ICoreWebView2FrameContentLoadingEventHandler,
          [weak, key](ICoreWebView2Frame*, ICoreWebView2ContentLoadingEventArgs*) {
            // A new document in this frame ends the old token there only; resources are reset only
            // for the top document.
            if (auto s = weak.lock()) s->documents.committed(key);
            return S_OK;
          })
          .get(),
      &t);
  frame->add_Destroyed(make_handler<ICoreWebView2FrameDestroyedEventHandler>(
                           IID_ICoreWebView2FrameDestroyedEventHandler,
                           [weak, key](ICoreWebView2Frame*, IUnknown*) {
                             if (auto s = weak.lock()) {
                               // With the key gone from both, later sends and answers for this
                               // frame are dropped.
                               s->documents.removed(key);
                               s->frames.erase(key);
                             }
                             return S_OK;
                           })
                           .get(),
                       &t);
  // Frames inside this frame.
  if (auto nested = frame.as<ICoreWebView2Frame7>(IID_ICoreWebView2Frame7)) {
    // Child frames are watched the same way, recursively, each under a key of its own.
    nested->add_FrameCreated(
        make_handler<ICoreWebView2FrameChildFrameCreatedEventHandler>(
            IID_ICoreWebView2FrameChildFrameCreatedEventHandler,
            [weak](ICoreWebView2Frame*, ICoreWebView2FrameCreatedEventArgs* args) {
              ComPtr<ICoreWebView2Frame> child;
              auto s = weak.lock();
              if (s && SUCCEEDED(args->get_Frame(child.put())) && child) {
                s->watch_frame(child.get());
              }
              return S_OK;
            })
            .get(),
        &t);
  }
  return S_OK;
}

WebviewBridge::WebviewBridge(std::string window_label, std::string webview_label,
                             bridge::Dispatcher& dispatcher, Poster post)
    : state_(std::make_shared<State>(std::move(window_label), std::move(webview_label), dispatcher,
                                     std::move(post))) {}

WebviewBridge::~WebviewBridge() {
  // Handlers or answers holding a lock on the State can outlive this object; closed keeps them
  // from sending.
  state_->closed = true;
  state_->resources->clear();
  state_->frames.clear();
  state_->webview = nullptr;
}

const std::shared_ptr<bridge::ResourceTable>& WebviewBridge::resources() const {
  return state_->resources;
}

HRESULT WebviewBridge::attach(ICoreWebView2* webview) {
  // Stored before the handlers are registered, so send can reach the top frame from the first
  // message.
  state_->webview = ComPtr<ICoreWebView2>(webview);
  std::weak_ptr<State> weak = state_;
  EventRegistrationToken t;
  HRESULT hr = webview->add_WebMessageReceived(
      make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            if (auto s = weak.lock()) s->received(FrameDocuments::kTopFrame, args);
            return S_OK;
          })
          .get(),
      &t);
  // On failure the handlers already added stay registered and the caller gets the HRESULT.
  if (FAILED(hr)) return hr;
  // A new top-level document: the engine commits it here, before any of its scripts run.
  hr = webview->add_ContentLoading(
      make_handler<ICoreWebView2ContentLoadingEventHandler>(
          IID_ICoreWebView2ContentLoadingEventHandler,
          [weak](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
            if (auto s = weak.lock()) s->top_document_changed();
            return S_OK;
          })
          .get(),
      &t);
  if (FAILED(hr)) return hr;
  auto frames = ComPtr<ICoreWebView2>(webview).as<ICoreWebView2_4>(IID_ICoreWebView2_4);
  if (!frames) return S_OK;  // a runtime without frame events: frames cannot call
  // Its registration result is what attach returns.
  return frames->add_FrameCreated(
      make_handler<ICoreWebView2FrameCreatedEventHandler>(
          IID_ICoreWebView2FrameCreatedEventHandler,
          [weak](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) {
            ComPtr<ICoreWebView2Frame> frame;
            auto s = weak.lock();
            if (s && SUCCEEDED(args->get_Frame(frame.put())) && frame) s->watch_frame(frame.get());
            return S_OK;
          })
          .get(),
      &t);
}

}  // namespace qm::shell::win32
