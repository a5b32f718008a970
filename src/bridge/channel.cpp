/*
 * Writes channel payloads as JSON text by concatenation rather than through a JSON tree, each
 * tagged with an index from the channel's shared counter, and parses the page's channel argument
 * into a callback id.
 */
#include "bridge/channel.hpp"

#include <charconv>
#include <initializer_list>

namespace qm::bridge {

namespace {

// {"index":N followed by the parts, written in one allocation.
std::string indexed(std::uint64_t index, std::initializer_list<std::string_view> parts) {
  // 32 bytes cover the prefix and the at most 20 digits of a 64-bit index; index 3 with message
  // {"a":1} gives {"index":3,"message":{"a":1}}.
  std::size_t size = 32;
  for (std::string_view part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  out += "{\"index\":";
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, index).ptr);
  for (std::string_view part : parts) out += part;
  return out;
}

}  // namespace

std::uint64_t Channel::send_json(std::string_view message_json) {
  const std::uint64_t index = reserve();
  sink_->deliver(id_, indexed(index, {",\"message\":", message_json, "}"}));
  return index;
}

void Channel::send_at(std::uint64_t index, const nlohmann::json& message) {
  sink_->deliver(id_, indexed(index, {",\"message\":", message.dump(), "}"}));
}

void Channel::end() {
  // The end marker takes the next index too, so it comes after every index reserved before it.
  sink_->deliver(id_, indexed(next_.fetch_add(1), {",\"end\":true}"}));
}

std::expected<std::uint32_t, std::string> parse_channel_arg(const nlohmann::json& value) {
  const std::string* text = value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
  if (text && text->starts_with(kChannelPrefix)) {
    std::string_view digits = std::string_view(*text).substr(kChannelPrefix.size());
    std::uint32_t id = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // "__CHANNEL__:42" gives 42; an empty id, trailing characters or a number beyond the 32-bit
    // range are refused.
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) return id;
  }
  return std::unexpected("invalid channel value `" + (text ? *text : value.dump()) +
                         "`, expected a string in the `__CHANNEL__:ID` format");
}

}  // namespace qm::bridge
