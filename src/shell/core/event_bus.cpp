/*
 * Routes named events to listeners registered either from pages or natively. A page listener is
 * delivered JSON text through its ChannelSink with the callback number it registered; a native one
 * gets an Event through its NativeHandler. Every registration takes a fresh id from one counter,
 * and each access to the listener list holds mutex_. emit_to copies the matching listeners under
 * the lock and calls them after releasing it. target_accepts decides whether a listener's
 * EventTarget matches the sender's, and read_json_value and to_json convert targets through the
 * same kKinds table.
 */
#include "shell/core/event_bus.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace qm::shell::core {

namespace {

using Kind = EventTarget::Kind;

// The JSON names of the kinds; to_json looks each target's kind up here.
constexpr std::array<std::pair<std::string_view, Kind>, 6> kKinds = {{
    {"Any", Kind::Any},
    {"AnyLabel", Kind::AnyLabel},
    {"App", Kind::App},
    {"Window", Kind::Window},
    {"Webview", Kind::Webview},
    {"WebviewWindow", Kind::WebviewWindow},
}};

// Any and App carry no label; every other kind needs one.
bool labelled(Kind k) {
  return k != Kind::Any && k != Kind::App;
}

// A webview and its window share one label: WebviewWindow stands for both.
bool covers(Kind wide, Kind narrow) {
  // Not symmetric: WebviewWindow covers Window and Webview but not the reverse, so target_accepts
  // tries both orders.
  return wide == narrow ||
         (wide == Kind::WebviewWindow && (narrow == Kind::Window || narrow == Kind::Webview));
}

}  // namespace

web::JsonReadResult read_json_value(const nlohmann::json& v, EventTarget& out) {
  std::string kind;
  std::optional<std::string> label;
  auto r = web::JsonRecord<nlohmann::json>("EventTarget")
               .field("kind", kind)
               .field("label", label)
               .read(v);
  if (!r) return r;
  auto it = std::ranges::find(kKinds, kind, &std::pair<std::string_view, Kind>::first);
  if (it == kKinds.end()) {
    std::vector<std::string_view> names;
    for (const auto& k : kKinds) names.push_back(k.first);
    return std::unexpected(web::json_unknown_variant(kind, names));
  }
  // A labelled kind without a label fails as a missing field; a label given with Any or App is
  // read and then dropped.
  if (labelled(it->second) && !label) return std::unexpected(web::json_missing_field("label"));
  out.kind = it->second;
  out.label = labelled(out.kind) ? std::move(*label) : std::string();
  return {};
}

nlohmann::json to_json(const EventTarget& target) {
  auto it = std::ranges::find(kKinds, target.kind, &std::pair<std::string_view, Kind>::second);
  nlohmann::json j{{"kind", it->first}};
  if (labelled(target.kind)) j["label"] = target.label;
  return j;
}

bool target_accepts(const EventTarget& listener, const EventTarget& sent) {
  if (listener.kind == Kind::Any || sent.kind == Kind::Any) return true;
  // After Any, App matches only App.
  if (listener.kind == Kind::App || sent.kind == Kind::App) return listener.kind == sent.kind;
  // Both kinds are labelled from here on, so the labels must be equal. For example, a Window
  // "main" listener accepts a WebviewWindow "main" send but not a Webview "main" one.
  if (listener.label != sent.label) return false;
  if (listener.kind == Kind::AnyLabel || sent.kind == Kind::AnyLabel) return true;
  return covers(listener.kind, sent.kind) || covers(sent.kind, listener.kind);
}

bool valid_event_name(std::string_view name) {
  // Non-empty, and only ASCII letters, digits and the characters - / : _.
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

std::uint32_t EventBus::listen_page(std::string event, EventTarget target, std::string webview,
                                    std::shared_ptr<bridge::ChannelSink> sink,
                                    std::uint32_t callback) {
  std::lock_guard lock(mutex_);
  // Page and native listeners share this counter, so unlisten(id) alone removes either kind.
  std::uint32_t id = next_id_++;
  listeners_.push_back({id, std::move(event), std::move(target), std::move(webview),
                        std::move(sink), callback, nullptr});
  return id;
}

std::uint32_t EventBus::listen_native(std::string event, EventTarget target,
                                      NativeHandler handler) {
  std::lock_guard lock(mutex_);
  std::uint32_t id = next_id_++;
  listeners_.push_back({id,
                        std::move(event),
                        std::move(target),
                        {},
                        nullptr,
                        0,
                        std::make_shared<NativeHandler>(std::move(handler))});
  return id;
}

bool EventBus::unlisten_page(std::string_view event, std::uint32_t id, std::string_view webview) {
  std::lock_guard lock(mutex_);
  return std::erase_if(listeners_, [&](const Listener& l) {
           // Event and webview must match as well, and native listeners are never removed here.
           return l.id == id && l.event == event && !l.native && l.webview == webview;
         }) > 0;
}

void EventBus::unlisten(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id; });
}

void EventBus::forget_webview(std::string_view webview) {
  std::lock_guard lock(mutex_);
  // Native listeners survive; only page listeners of that webview go.
  std::erase_if(listeners_, [&](const Listener& l) { return !l.native && l.webview == webview; });
}

void EventBus::emit(std::string_view event, const nlohmann::json& payload) {
  emit_to(EventTarget::any(), event, payload);
}

void EventBus::emit_to(const EventTarget& target, std::string_view event,
                       const nlohmann::json& payload) {
  std::vector<Listener> matched;
  {
    std::lock_guard lock(mutex_);
    // Listeners are copied by value, so the shared_ptr keeps a native handler alive even if it is
    // unlistened during delivery.
    for (const auto& l : listeners_)
      if (l.event == event && target_accepts(l.target, target)) matched.push_back(l);
  }
  // Delivered outside the lock: a native handler may listen, unlisten or emit in turn.
  for (const auto& l : matched) {
    // A listener removed during this loop may still get this event, because matched was taken
    // beforehand.
    if (l.native) {
      (*l.native)(Event{std::string(event), l.id, payload});
    } else {
      // The page receives the text of {event, id, payload} with the callback number it registered.
      l.sink->deliver(l.callback,
                      nlohmann::json{{"event", event}, {"id", l.id}, {"payload", payload}}.dump());
    }
  }
}

}  // namespace qm::shell::core
