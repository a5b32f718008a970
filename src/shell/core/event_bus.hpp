#pragma once
// Events between pages and native code. Page listeners are page callbacks reached through the
// listening frame's ChannelSink; native listeners are functions. Emitting is thread-safe and
// native handlers run on the emitting thread, outside the bus's lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/channel.hpp"
#include "web/json_record.hpp"

namespace qm::shell::core {

// Whom an event is for, or which events a listener wants.
struct EventTarget {
  enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };
  Kind kind = Kind::Any;
  std::string label;  // for AnyLabel, Window, Webview and WebviewWindow

  static EventTarget any() { return {}; }
  static EventTarget window(std::string l) { return {Kind::Window, std::move(l)}; }
  static EventTarget webview(std::string l) { return {Kind::Webview, std::move(l)}; }
  bool operator==(const EventTarget&) const = default;
};

// {"kind": "Window", "label": "main"}; `label` is required for the labelled kinds.
web::JsonReadResult read_json_value(const nlohmann::json& v, EventTarget& out);
nlohmann::json to_json(const EventTarget& target);

// Whether a listener registered for `listener` receives an event sent to `sent`.
bool target_accepts(const EventTarget& listener, const EventTarget& sent);

// Letters, digits, '-', '/', ':' and '_'; not empty.
bool valid_event_name(std::string_view name);

struct Event {
  std::string name;
  std::uint32_t id = 0;  // the receiving listener's id
  nlohmann::json payload;
};

using NativeHandler = std::function<void(const Event&)>;

class EventBus {
 public:
  // A page callback; `webview` owns it and loses it when its page goes away.
  std::uint32_t listen_page(std::string event, EventTarget target, std::string webview,
                            std::shared_ptr<bridge::ChannelSink> sink, std::uint32_t callback);
  std::uint32_t listen_native(std::string event, EventTarget target, NativeHandler handler);

  // Removes a page listener of `webview`; false if it has none with that event and id.
  bool unlisten_page(std::string_view event, std::uint32_t id, std::string_view webview);
  void unlisten(std::uint32_t id);
  // The webview's page went away: its callbacks are gone with it.
  void forget_webview(std::string_view webview);

  void emit(std::string_view event, const nlohmann::json& payload);
  void emit_to(const EventTarget& target, std::string_view event, const nlohmann::json& payload);

 private:
  struct Listener {
    std::uint32_t id;
    std::string event;
    EventTarget target;
    std::string webview;  // empty for native listeners
    std::shared_ptr<bridge::ChannelSink> sink;
    std::uint32_t callback = 0;
    std::shared_ptr<NativeHandler> native;
  };

  mutable std::mutex mutex_;
  std::uint32_t next_id_ = 1;
  std::vector<Listener> listeners_;
};

}  // namespace qm::shell::core
