#pragma once
// Commands as services offer them, and the context a command runs with.
#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "access/access_policy.hpp"
#include "bridge/args.hpp"
#include "bridge/channel.hpp"
#include "bridge/request.hpp"
#include "bridge/resource_table.hpp"

namespace qm::bridge {

// Ordered, so that a record reaches the page with its members in the order they were written.
using CommandResult = std::expected<nlohmann::ordered_json, std::string>;

// What a command gets: the caller as the engine reported it, its arguments, the grants that
// admitted it, the page's resource table and a way to open the page's channels.
class CommandContext {
 public:
  CommandContext(Caller caller, Args args, std::vector<access::CommandGrant> grants,
                 const access::AccessPolicy* policy, std::shared_ptr<ResourceTable> resources,
                 std::shared_ptr<ChannelSink> channels)
      : caller_(std::move(caller)),
        args_(std::move(args)),
        grants_(std::move(grants)),
        policy_(policy),
        resources_(std::move(resources)),
        channels_(std::move(channels)),
        page_stop_(resources_ ? resources_->page_stop() : std::stop_token()) {}

  const Caller& caller() const { return caller_; }
  const Args& args() const { return args_; }
  const std::vector<access::CommandGrant>& grants() const { return grants_; }
  const access::AccessPolicy* policy() const { return policy_; }
  ResourceTable& resources() const { return *resources_; }
  // Stopped when the calling page goes away (reload, navigation, window closed); taken when
  // the call arrives, so a command that waited for a worker still belongs to its own page.
  const std::stop_token& page_stop() const { return page_stop_; }

  // The channel named by argument `key` ("__CHANNEL__:<id>").
  std::expected<std::shared_ptr<Channel>, std::string> channel(std::string_view key) const;

  // Reaches the calling frame's callbacks after the command has returned (event listeners).
  const std::shared_ptr<ChannelSink>& callback_sink() const { return channels_; }

 private:
  Caller caller_;
  Args args_;
  std::vector<access::CommandGrant> grants_;
  const access::AccessPolicy* policy_;
  std::shared_ptr<ResourceTable> resources_;
  std::shared_ptr<ChannelSink> channels_;
  std::stop_token page_stop_;
};

struct Command {
  // LongWorker: a command that may wait on a server for as long as the server likes (update
  // transfers without a timeout); it never takes one of the shared workers.
  enum class Runs { MainThread, Worker, LongWorker };
  std::string name;
  Runs runs = Runs::MainThread;
  std::function<CommandResult(CommandContext&)> run;
};

}  // namespace qm::bridge
