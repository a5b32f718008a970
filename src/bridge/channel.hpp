#pragma once
// A one-way stream of JSON messages from a command to a page callback. Each message carries
// the next index; the stream ends with an end marker. Messages may reach the page in any
// order: the page side restores it.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm::bridge {

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// Delivers payloads to a page's callback; thread-safe (the shell posts to the main thread).
// Payloads arrive as JSON text: a download sends one message per received chunk, and building
// a JSON tree for each was most of what a message cost.
class ChannelSink {
 public:
  virtual ~ChannelSink() = default;
  virtual void deliver(std::uint32_t callback_id, std::string payload_json) = 0;
};

class Channel {
 public:
  Channel(std::uint32_t callback_id, std::shared_ptr<ChannelSink> sink)
      : id_(callback_id), sink_(std::move(sink)) {}

  // Sends {"index": n, "message": message}; returns n.
  std::uint64_t send(const nlohmann::json& message) { return send_json(message.dump()); }
  // The same with the message already written as JSON text (trusted to be valid JSON).
  std::uint64_t send_json(std::string_view message_json);
  // Sends a message under an index taken earlier with reserve(), in any order.
  std::uint64_t reserve() { return next_.fetch_add(1); }
  void send_at(std::uint64_t index, const nlohmann::json& message);
  // Sends {"index": n, "end": true}.
  void end();
  std::uint32_t id() const { return id_; }

 private:
  std::uint32_t id_;
  std::shared_ptr<ChannelSink> sink_;
  std::atomic<std::uint64_t> next_{0};
};

// Reads "__CHANNEL__:<id>" into the callback id.
std::expected<std::uint32_t, std::string> parse_channel_arg(const nlohmann::json& value);

}  // namespace qm::bridge
