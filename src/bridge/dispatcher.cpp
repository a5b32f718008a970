/*
 * Checks a bridge call's key and caller, finds the command among the services and runs it at once
 * or on a worker pool. route is the single gate behind dispatch_call, dispatch and refusal: key
 * syntax, then the access policy, then the command table. For worker commands run counts each
 * page's unanswered calls under waiting_mutex_, and the result comes back through post_to_main_ so
 * reply runs on the window thread.
 */
#include "bridge/dispatcher.hpp"

#include "access/origin.hpp"
#include "bridge/limits.hpp"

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
      workers_(workers, 0, kMaxQueuedTasks),
      long_workers_(0, long_workers, kMaxQueuedTasks) {}

void Dispatcher::add_service(const std::string& service, std::vector<Command> commands) {
  auto& table = services_[service];
  for (auto& c : commands) {
    // The name is copied before the command is moved into the table; a command already under that
    // name is replaced.
    std::string name = c.name;
    table.insert_or_assign(std::move(name), std::make_shared<const Command>(std::move(c)));
  }
}

std::expected<Dispatcher::Route, std::string> Dispatcher::route(const Caller& caller,
                                                                std::string_view key) const {
  if (key.empty()) return std::unexpected("invalid bridge request: missing command name");
  // Application commands are the application's own; it offers none.
  if (!key.starts_with(kPluginPrefix)) return std::unexpected(not_found(key));

  std::string_view rest = key.substr(kPluginPrefix.size());
  auto bar = rest.find('|');
  // "plugin:fs|read" splits into service fs and command read; a missing bar, an empty service or
  // an empty command name is refused.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) {
    return std::unexpected("invalid bridge request: bad command key " + std::string(key));
  }
  std::string_view service = rest.substr(0, bar);
  std::string_view name = rest.substr(bar + 1);

  // The policy is asked before the command table, so a denied key gets the policy's text even when
  // no such command exists.
  access::Origin origin = access::classify_origin(caller.url, builtin_, caller.top_level);
  auto grants =
      policy_->check_access(std::string(key), caller.window_label, caller.webview_label, origin);
  if (!grants) return std::unexpected(grants.error());

  auto s = services_.find(service);
  if (s != services_.end()) {
    if (auto c = s->second.find(name); c != s->second.end()) {
      return Route{c->second, std::string(name), std::move(*grants)};
    }
  }
  return std::unexpected(not_found(name));
}

std::optional<std::string> Dispatcher::refusal(const Caller& caller, std::string_view key) const {
  if (auto r = route(caller, key); !r) return std::move(r.error());
  return std::nullopt;
}

void Dispatcher::dispatch_call(Caller caller, std::string_view key, std::string_view args_json,
                               std::shared_ptr<ResourceTable> resources,
                               std::shared_ptr<ChannelSink> channels, Reply reply) {
  auto r = route(caller, key);
  if (!r) return reply(std::unexpected(std::move(r.error())));
  // The size check comes after route, so a refused caller gets the refusal rather than the size
  // text.
  if (args_json.size() > kMaxRequestBytes) return reply(std::unexpected(std::string(kTooLarge)));
  nlohmann::json args = nlohmann::json::object();
  if (!args_json.empty()) {
    args = nlohmann::json::parse(args_json, nullptr, /*allow_exceptions=*/false);
    if (args.is_discarded()) {
      return reply(std::unexpected("invalid bridge request: the arguments are not JSON"));
    }
    // Empty arguments and a literal null both become an empty object.
    if (args.is_null()) args = nlohmann::json::object();
  }
  run(std::move(*r), std::move(caller), std::move(args), std::move(resources), std::move(channels),
      std::move(reply));
}

void Dispatcher::dispatch(Caller caller, std::string_view payload,
                          std::shared_ptr<ResourceTable> resources,
                          std::shared_ptr<ChannelSink> channels, Reply reply) {
  // Here size is checked first, since the whole payload must be parsed before the key is known.
  if (payload.size() > kMaxRequestBytes) return reply(std::unexpected(std::string(kTooLarge)));
  auto request = parse_request(payload);
  if (!request) return reply(std::unexpected(request.error()));
  auto r = route(caller, request->cmd);
  if (!r) return reply(std::unexpected(std::move(r.error())));
  run(std::move(*r), std::move(caller), std::move(request->args), std::move(resources),
      std::move(channels), std::move(reply));
}

bool Dispatcher::take_waiting_place(std::uint64_t page) {
  std::lock_guard lock(waiting_mutex_);
  std::size_t& n = waiting_[page];
  if (n >= kMaxWaitingPerPage) return false;
  ++n;
  return true;
}

void Dispatcher::leave_waiting_place(std::uint64_t page) {
  std::lock_guard lock(waiting_mutex_);
  // A page's entry is erased when its count reaches zero, so waiting_ holds only pages with calls
  // in flight.
  if (auto it = waiting_.find(page); it != waiting_.end() && --it->second == 0) waiting_.erase(it);
}

void Dispatcher::run(Route route, Caller caller, nlohmann::json args,
                     std::shared_ptr<ResourceTable> resources,
                     std::shared_ptr<ChannelSink> channels, Reply reply) {
  std::shared_ptr<const Command> command = std::move(route.command);
  // The page id is read before caller is moved into the context.
  const std::uint64_t page = caller.page_id;
  auto ctx = std::make_shared<CommandContext>(
      std::move(caller), Args(std::move(route.name), std::move(args)), std::move(route.grants),
      policy_.get(), std::move(resources), std::move(channels));
  // Window-thread commands answer synchronously and take no waiting place.
  if (command->runs == Command::Runs::MainThread) return reply(command->run(*ctx));

  // A page cannot keep the workers, or the shell's memory, to itself.
  if (!take_waiting_place(page)) return reply(std::unexpected(std::string(kTooManyWaiting)));
  WorkerPool& pool = command->runs == Command::Runs::LongWorker ? long_workers_ : workers_;
  auto answer = std::make_shared<Reply>(std::move(reply));
  // The task captures this, so the Dispatcher must outlive every queued or posted task; command
  // and context are shared so they live until it runs.
  const bool queued = pool.post([this, command, ctx, answer, page] {
    auto result = std::make_shared<CommandResult>(command->run(*ctx));
    post_to_main_([this, answer, result, page] {
      // The place is released before the reply runs, so a call made from inside the reply already
      // finds it free.
      leave_waiting_place(page);
      (*answer)(std::move(*result));
    });
  });
  // When the pool refuses the task, the place is given back at once and the caller hears that the
  // shell is busy.
  if (!queued) {
    leave_waiting_place(page);
    (*answer)(std::unexpected(std::string(kShellBusy)));
  }
}

}  // namespace qm::bridge
