/*
 * Looks up a command by name in a family and runs it with a `CommandContext` built from a `Page`.
 * The context uses the page's window and webview labels, a fixed loopback origin and URL, and the
 * page's shared resource table and sink. `RecordingSink` keeps each delivery as parsed JSON, so a
 * test can check what the command sent back.
 */
#pragma once
// Runs one command of a family the way the dispatcher does, for a page of the window "main".
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bridge/command.hpp"

namespace qm::test {

// Records what reaches page callbacks.
struct RecordingSink : bridge::ChannelSink {
  void deliver(std::uint32_t callback_id, std::string payload) override {
    std::lock_guard lock(mutex);
    // `nlohmann::json::parse` throws if a payload is not JSON, so a non-JSON delivery fails the
    // test here.
    delivered.emplace_back(callback_id, nlohmann::json::parse(payload));
  }
  std::mutex mutex;
  std::vector<std::pair<std::uint32_t, nlohmann::json>> delivered;
};

struct Page {
  std::string window = "main";
  std::string webview = "main";
  // These are `shared_ptr`s, so copies of one `Page` share the same resources and sink across
  // several `run` calls.
  std::shared_ptr<bridge::ResourceTable> resources = std::make_shared<bridge::ResourceTable>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

inline bridge::CommandResult run(const std::vector<bridge::Command>& family,
                                 const std::string& name, nlohmann::json args,
                                 const Page& page = {}) {
  auto it = std::ranges::find(family, name, &bridge::Command::name);
  // A missing name comes back as an error value rather than an exception. `find` projects on
  // `Command::name` and takes the first match.
  if (it == family.end()) return std::unexpected("no command " + name);
  bridge::CommandContext ctx(
      {page.window, page.webview, "http://127.0.0.1", "http://127.0.0.1/", 1, 1},
      bridge::Args(name, std::move(args)), {}, nullptr, page.resources, page.sink);
  return it->run(ctx);
}

}  // namespace qm::test
