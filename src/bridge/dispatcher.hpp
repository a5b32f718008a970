#pragma once
// Routes bridge calls: request checks, the access policy, then the service's command on the
// window thread or a worker. Every answer reaches `reply` once, on the window thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "access/access_policy.hpp"
#include "access/origin.hpp"
#include "bridge/command.hpp"
#include "bridge/worker_pool.hpp"

namespace qm::bridge {

using Reply = std::function<void(CommandResult)>;
using MainPoster = std::function<void(std::function<void()>)>;

class Dispatcher {
 public:
  // `builtin` is the origin the backend serves itself (its pages' calls are local). `workers`
  // shared workers for quick commands; long ones get threads of their own, at most
  // `long_workers` at once (further ones wait for one of them).
  Dispatcher(std::shared_ptr<const access::AccessPolicy> policy, access::BuiltinOrigin builtin,
             MainPoster post_to_main, unsigned workers = 2, unsigned long_workers = 16);

  // Offers a service's commands under "plugin:<service>|<command>".
  void add_service(const std::string& service, std::vector<Command> commands);

  // A call with its command key apart from its arguments (JSON text): the key and the caller
  // are checked before a byte of the arguments is read.
  void dispatch_call(Caller caller, std::string_view key, std::string_view args_json,
                     std::shared_ptr<ResourceTable> resources,
                     std::shared_ptr<ChannelSink> channels, Reply reply);

  // A call as one JSON text {"cmd", "args"}, for transports that cannot send the key apart;
  // the whole text is read before the policy is asked.
  void dispatch(Caller caller, std::string_view payload, std::shared_ptr<ResourceTable> resources,
                std::shared_ptr<ChannelSink> channels, Reply reply);

  // Why a call with this key from this caller would be refused before its arguments are read,
  // or nothing when it would run: lets a transport hold large arguments back until then.
  std::optional<std::string> refusal(const Caller& caller, std::string_view key) const;

 private:
  struct Route {
    std::shared_ptr<const Command> command;
    std::string name;
    std::vector<access::CommandGrant> grants;
  };
  std::expected<Route, std::string> route(const Caller& caller, std::string_view key) const;
  void run(Route route, Caller caller, nlohmann::json args,
           std::shared_ptr<ResourceTable> resources, std::shared_ptr<ChannelSink> channels,
           Reply reply);
  bool take_waiting_place(std::uint64_t page);
  void leave_waiting_place(std::uint64_t page);

  std::shared_ptr<const access::AccessPolicy> policy_;
  access::BuiltinOrigin builtin_;
  MainPoster post_to_main_;
  WorkerPool workers_;
  WorkerPool long_workers_;
  // Shared: a command running on a worker stays alive when add_service replaces it.
  using CommandTable = std::map<std::string, std::shared_ptr<const Command>, std::less<>>;
  std::map<std::string, CommandTable, std::less<>> services_;
  std::mutex waiting_mutex_;
  std::unordered_map<std::uint64_t, std::size_t> waiting_;  // page -> calls not yet answered
};

std::string not_found(std::string_view command);  // "Command <name> not found"

}  // namespace qm::bridge
