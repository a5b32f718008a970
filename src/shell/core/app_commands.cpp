/*
 * Builds two command families for pages. The app family answers fixed facts, each captured when
 * the list is made, and keeps a table of event listeners: register_listener adds a channel's id
 * under an event name, and remove_listener takes it out. The table is shared only by those two
 * commands, is created once per app_commands call, and is guarded by a mutex. The resources family
 * has one command, close, which releases a kept resource by its id.
 */
#include "shell/core/app_commands.hpp"

#include <map>
#include <mutex>
#include <set>

namespace qm::shell::core {

namespace {

// Version of the window shell itself (not of the application it runs).
constexpr const char* kShellVersion = "0.1.7";

#ifdef _WIN32
constexpr const char* kBundleType = "nsis";
#else
constexpr const char* kBundleType = "deb";
#endif

using bridge::Command;
using bridge::CommandContext;
using bridge::CommandResult;

// The value is captured once, so every call returns the same JSON answer.
Command constant(std::string name, nlohmann::json value) {
  return {std::move(name), Command::Runs::MainThread,
          [value = std::move(value)](CommandContext&) -> CommandResult { return value; }};
}

// Application event listeners registered by pages: event name -> channel ids.
struct Listeners {
  std::mutex mutex;
  // Each event has a set, so registering the same channel twice for one event stores it once.
  std::map<std::string, std::set<std::uint32_t>> by_event;
};

}  // namespace

std::vector<bridge::Command> app_commands(std::shared_ptr<const config::ShellContext> ctx) {
  // Made once here and captured by both listener commands, so what one adds the other can remove.
  auto listeners = std::make_shared<Listeners>();
  std::vector<Command> commands = {
      constant("name", ctx->package.name),
      constant("version", ctx->package.version),
      constant("identifier", ctx->config.identifier),
      constant("velmar_version", kShellVersion),
      constant("bundle_type", kBundleType),
      constant("supports_multiple_windows", true),
  };
  commands.push_back({"register_listener", Command::Runs::MainThread,
                      [listeners](CommandContext& c) -> CommandResult {
                        auto event = c.args().get<std::string>("event");
                        if (!event) return std::unexpected(event.error());
                        auto channel = c.channel("handler");
                        if (!channel) return std::unexpected(channel.error());
                        std::lock_guard lock(listeners->mutex);
                        // The id comes from the channel the page passed as handler; the same
                        // channel under another event is a separate entry.
                        listeners->by_event[*event].insert((*channel)->id());
                        return nullptr;
                      }});
  commands.push_back({"remove_listener", Command::Runs::MainThread,
                      [listeners](CommandContext& c) -> CommandResult {
                        auto event = c.args().get<std::string>("event");
                        if (!event) return std::unexpected(event.error());
                        auto id = c.args().get<std::uint32_t>("channelId");
                        if (!id) return std::unexpected(id.error());
                        std::lock_guard lock(listeners->mutex);
                        auto it = listeners->by_event.find(*event);
                        // The removal fails when the event has no entry or the id is not in its
                        // set; an event whose set becomes empty keeps its entry.
                        if (it == listeners->by_event.end() || !it->second.erase(*id)) {
                          return std::unexpected("listener for event " + *event + " not found");
                        }
                        return nullptr;
                      }});
  return commands;
}

std::vector<bridge::Command> resources_commands() {
  return {{"close", Command::Runs::MainThread, [](CommandContext& c) -> CommandResult {
             auto rid = c.args().get<std::uint32_t>("rid");
             if (!rid) return std::unexpected(rid.error());
             // An error from the resource table goes back to the page unchanged.
             if (auto r = c.resources().close(*rid); !r) return std::unexpected(r.error());
             return nullptr;
           }}};
}

}  // namespace qm::shell::core
