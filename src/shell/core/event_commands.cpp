/*
 * Builds the page-facing `listen`, `unlisten`, `emit` and `emit_to` commands over one shared
 * EventBus, all run on the main thread. Each command reads its arguments in turn and returns the
 * first failure as the command's error before touching the bus. Event names pass through
 * event_name, which applies valid_event_name. `listen` records the caller's webview label and
 * callback sink, which is what lets unlisten_page and forget_webview find the listener later.
 */
#include "shell/core/event_commands.hpp"

namespace qm::shell::core {

namespace {

using bridge::Command;
using bridge::CommandContext;
using bridge::CommandResult;

// A missing or non-string `event` fails in get before the character check is reached.
std::expected<std::string, std::string> event_name(const CommandContext& c) {
  auto name = c.args().get<std::string>("event");
  if (!name) return name;
  // A name such as `app:ready` passes; an empty name or one with a space is refused here, naming
  // the `event` argument.
  if (!valid_event_name(*name)) {
    return std::unexpected(c.args().error(
        "event", "event names may hold only letters, digits, `-`, `/`, `:` and `_`"));
  }
  return name;
}

}  // namespace

std::vector<bridge::Command> event_commands(std::shared_ptr<EventBus> bus) {
  std::vector<Command> commands;
  commands.push_back(
      {"listen", Command::Runs::MainThread, [bus](CommandContext& c) -> CommandResult {
         auto event = event_name(c);
         if (!event) return std::unexpected(event.error());
         auto target = c.args().get<EventTarget>("target");
         if (!target) return std::unexpected(target.error());
         auto handler = c.args().get<std::uint32_t>("handler");
         if (!handler) return std::unexpected(handler.error());
         // The listener is keyed to the calling webview's label and reaches the page through that
         // frame's callback sink; the answer is the new listener id, which the page passes back as
         // `eventId`.
         return bus->listen_page(std::move(*event), std::move(*target), c.caller().webview_label,
                                 c.callback_sink(), *handler);
       }});
  // Unlistening what is already gone is not an error: pages unlisten when they clean up.
  commands.push_back(
      {"unlisten", Command::Runs::MainThread, [bus](CommandContext& c) -> CommandResult {
         auto event = event_name(c);
         if (!event) return std::unexpected(event.error());
         auto id = c.args().get<std::uint32_t>("eventId");
         if (!id) return std::unexpected(id.error());
         // Answers null whether or not a listener was removed.
         bus->unlisten_page(*event, *id, c.caller().webview_label);
         return nullptr;
       }});
  commands.push_back({"emit", Command::Runs::MainThread, [bus](CommandContext& c) -> CommandResult {
                        auto event = event_name(c);
                        if (!event) return std::unexpected(event.error());
                        auto payload = c.args().get_optional<nlohmann::json>("payload");
                        if (!payload) return std::unexpected(payload.error());
                        // A missing `payload` is emitted as JSON null.
                        bus->emit(*event, payload->value_or(nullptr));
                        return nullptr;
                      }});
  commands.push_back(
      {"emit_to", Command::Runs::MainThread, [bus](CommandContext& c) -> CommandResult {
         // Unlike the other commands, `target` is read before `event`, so when both are bad the
         // target's error is the one reported.
         auto target = c.args().get<EventTarget>("target");
         if (!target) return std::unexpected(target.error());
         auto event = event_name(c);
         if (!event) return std::unexpected(event.error());
         auto payload = c.args().get_optional<nlohmann::json>("payload");
         if (!payload) return std::unexpected(payload.error());
         bus->emit_to(*target, *event, payload->value_or(nullptr));
         return nullptr;
       }});
  return commands;
}

}  // namespace qm::shell::core
