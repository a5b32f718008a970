#pragma once
// Routes bridge calls: request checks, the access policy, then the service's command on the
// window thread or a worker. Every answer reaches `reply` once, on the window thread.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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

  void dispatch(Caller caller, std::string_view payload, std::shared_ptr<ResourceTable> resources,
                std::shared_ptr<ChannelSink> channels, Reply reply);

 private:
  std::shared_ptr<const access::AccessPolicy> policy_;
  access::BuiltinOrigin builtin_;
  MainPoster post_to_main_;
  WorkerPool workers_;
  WorkerPool long_workers_;
  // Shared: a command running on a worker stays alive when add_service replaces it.
  using CommandTable = std::map<std::string, std::shared_ptr<const Command>, std::less<>>;
  std::map<std::string, CommandTable, std::less<>> services_;
};

std::string not_found(std::string_view command);  // "Command <name> not found"

}  // namespace qm::bridge
