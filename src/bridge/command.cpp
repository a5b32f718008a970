/*
 * Turns the argument under key into a channel on this context's sink; a missing key keeps Args'
 * text, and a malformed value gets the invalid_args prefix.
 */
#include "bridge/command.hpp"

namespace qm::bridge {

std::expected<std::shared_ptr<Channel>, std::string> CommandContext::channel(
    std::string_view key) const {
  auto raw = args_.get<nlohmann::json>(key);
  if (!raw) return std::unexpected(raw.error());
  auto id = parse_channel_arg(*raw);
  if (!id) return std::unexpected(args_.error(key, id.error()));
  return std::make_shared<Channel>(*id, channels_);
}

}  // namespace qm::bridge
