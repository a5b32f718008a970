#include "bridge/channel.hpp"

#include <charconv>

namespace qm::bridge {

std::uint64_t Channel::send(nlohmann::json message) {
  std::uint64_t index = reserve();
  send_at(index, std::move(message));
  return index;
}

void Channel::send_at(std::uint64_t index, nlohmann::json message) {
  sink_->deliver(id_, {{"index", index}, {"message", std::move(message)}});
}

void Channel::end() {
  std::uint64_t index = next_.fetch_add(1);
  sink_->deliver(id_, {{"index", index}, {"end", true}});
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
