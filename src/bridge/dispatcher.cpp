#include "bridge/dispatcher.hpp"

#include "access/origin.hpp"

namespace qm::bridge {

namespace {
constexpr std::string_view kPluginPrefix = "plugin:";
}

std::string not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

Dispatcher::Dispatcher(std::shared_ptr<const access::AccessPolicy> policy,
                       access::BuiltinOrigin builtin, MainPoster post_to_main, unsigned workers,
                       unsigned long_workers)
    : policy_(std::move(policy)),
      builtin_(std::move(builtin)),
      post_to_main_(std::move(post_to_main)),
      workers_(workers),
      long_workers_(0, long_workers) {}

void Dispatcher::add_service(const std::string& service, std::vector<Command> commands) {
  auto& table = services_[service];
  for (auto& c : commands) {
    std::string name = c.name;
    table.insert_or_assign(std::move(name), std::make_shared<const Command>(std::move(c)));
  }
}

void Dispatcher::dispatch(Caller caller, std::string_view payload,
                          std::shared_ptr<ResourceTable> resources,
                          std::shared_ptr<ChannelSink> channels, Reply reply) {
  auto request = parse_request(payload);
  if (!request) return reply(std::unexpected(request.error()));
  const std::string& key = request->cmd;

  // Application commands are the application's own; it offers none.
  if (!key.starts_with(kPluginPrefix)) return reply(std::unexpected(not_found(key)));

  std::string_view rest = std::string_view(key).substr(kPluginPrefix.size());
  auto bar = rest.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) {
    return reply(std::unexpected("invalid bridge request: bad command key " + key));
  }
  std::string_view service = rest.substr(0, bar);
  std::string_view name = rest.substr(bar + 1);

  access::Origin origin = access::classify_origin(caller.url, builtin_, caller.top_level);
  auto grants = policy_->check_access(key, caller.window_label, caller.webview_label, origin);
  if (!grants) return reply(std::unexpected(grants.error()));

  auto s = services_.find(service);
  std::shared_ptr<const Command> command;
  if (s != services_.end()) {
    auto c = s->second.find(name);
    if (c != s->second.end()) command = c->second;
  }
  if (!command) return reply(std::unexpected(not_found(name)));

  auto ctx = std::make_shared<CommandContext>(
      std::move(caller), Args(std::string(name), std::move(request->args)), std::move(*grants),
      policy_.get(), std::move(resources), std::move(channels));
  if (command->runs == Command::Runs::MainThread) return reply(command->run(*ctx));

  WorkerPool& pool = command->runs == Command::Runs::LongWorker ? long_workers_ : workers_;
  pool.post([this, command, ctx, reply = std::move(reply)]() mutable {
    auto result = std::make_shared<CommandResult>(command->run(*ctx));
    post_to_main_([reply = std::move(reply), result] { reply(std::move(*result)); });
  });
}

}  // namespace qm::bridge
