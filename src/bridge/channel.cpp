#include "bridge/channel.hpp"

#include <charconv>

namespace qm::bridge {

namespace {

// {"index":N, then the rest of the object.
std::string indexed(std::uint64_t index, std::string_view rest) {
  std::string out;
  out.reserve(32 + rest.size());
  out += "{\"index\":";
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, index).ptr);
  out += rest;
  return out;
}

std::string message_member(std::string_view message_json) {
  std::string rest;
  rest.reserve(12 + message_json.size());
  rest += ",\"message\":";
  rest += message_json;
  rest += '}';
  return rest;
}

}  // namespace

std::uint64_t Channel::send_json(std::string_view message_json) {
  const std::uint64_t index = reserve();
  sink_->deliver(id_, indexed(index, message_member(message_json)));
  return index;
}

void Channel::send_at(std::uint64_t index, const nlohmann::json& message) {
  sink_->deliver(id_, indexed(index, message_member(message.dump())));
}

void Channel::end() {
  sink_->deliver(id_, indexed(next_.fetch_add(1), ",\"end\":true}"));
}

std::expected<std::uint32_t, std::string> parse_channel_arg(const nlohmann::json& value) {
  const std::string* text = value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
  if (text && text->starts_with(kChannelPrefix)) {
    std::string_view digits = std::string_view(*text).substr(kChannelPrefix.size());
    std::uint32_t id = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) return id;
  }
  return std::unexpected("invalid channel value `" + (text ? *text : value.dump()) +
                         "`, expected a string in the `__CHANNEL__:ID` format");
}

}  // namespace qm::bridge
