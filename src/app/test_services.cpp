#include "app/test_services.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

namespace qm::app {

#ifdef QUILLMERE_TEST_BUILD
// Lets end-to-end tests see the navigation hooks and initialisation scripts at work before the
// real services use them: logs every navigation it is asked about, refuses any address whose
// path holds the marker "/__refused", and stamps every document before its own scripts run.
namespace {

using bridge::Command;
using bridge::CommandContext;
using bridge::CommandResult;

struct TestResource : bridge::Resource {};

// `bridge-test`: commands that echo, fail, stream and keep resources on request, granted to the
// test workbench only, so the bridge can be tested before real services exist.
shell::ServiceRegistration bridge_test_service() {
  shell::ServiceRegistration s;
  s.name = "bridge-test";
  s.commands.push_back({"echo", Command::Runs::MainThread, [](CommandContext& c) -> CommandResult {
                          return nlohmann::json{{"args", c.args().json()},
                                                {"origin", c.caller().origin},
                                                {"url", c.caller().url},
                                                {"window", c.caller().window_label}};
                        }});
  s.commands.push_back({"fail", Command::Runs::MainThread, [](CommandContext& c) -> CommandResult {
                          auto message = c.args().get<std::string>("message");
                          if (!message) return std::unexpected(message.error());
                          return std::unexpected(*message);
                        }});
  s.commands.push_back({"slow", Command::Runs::Worker, [](CommandContext& c) -> CommandResult {
                          auto ms = c.args().get<std::uint32_t>("ms");
                          if (!ms) return std::unexpected(ms.error());
                          std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
                          return c.args().json();
                        }});
  // Sends `count` messages numbered 0..count-1 in the order `order` asks for, then the end.
  s.commands.push_back({"channel", Command::Runs::Worker, [](CommandContext& c) -> CommandResult {
                          auto channel = c.channel("onEvent");
                          if (!channel) return std::unexpected(channel.error());
                          auto count = c.args().get<std::uint32_t>("count");
                          if (!count) return std::unexpected(count.error());
                          auto order = c.args().get_optional<std::string>("order");
                          if (!order) return std::unexpected(order.error());
                          std::vector<std::uint64_t> indexes;
                          for (std::uint32_t i = 0; i < *count; ++i)
                            indexes.push_back((*channel)->reserve());
                          if (order->value_or("") == "reverse") std::ranges::reverse(indexes);
                          if (order->value_or("") == "shuffle")
                            std::ranges::shuffle(indexes, std::mt19937(7));
                          for (auto i : indexes) (*channel)->send_at(i, nlohmann::json{{"n", i}});
                          (*channel)->end();
                          return nullptr;
                        }});
  // Sends a message every 50 ms until its document goes, then says so on stderr.
  s.commands.push_back({"hold", Command::Runs::LongWorker, [](CommandContext& c) -> CommandResult {
                          auto channel = c.channel("onEvent");
                          if (!channel) return std::unexpected(channel.error());
                          auto tag = c.args().get<std::string>("tag");
                          if (!tag) return std::unexpected(tag.error());
                          while (!c.page_stop().stop_requested()) {
                            (*channel)->send(nlohmann::json{{"tag", *tag}});
                            std::this_thread::sleep_for(std::chrono::milliseconds(50));
                          }
                          std::fprintf(stderr, "[test] hold %s stopped\n", tag->c_str());
                          return nullptr;
                        }});
  s.commands.push_back({"store", Command::Runs::MainThread, [](CommandContext& c) -> CommandResult {
                          return c.resources().add(std::make_shared<TestResource>());
                        }});
  return s;
}

}  // namespace

std::vector<shell::ServiceRegistration> test_services() {
  shell::ServiceRegistration probe;
  probe.name = "test-navigation-probe";
  probe.navigation_hook = [](const shell::WebviewRef& webview, std::string_view url) {
    std::fprintf(stderr, "[test] navigation asked (%s): %.*s\n", webview.window_label.c_str(),
                 static_cast<int>(url.size()), url.data());
    return url.find("/__refused") == std::string_view::npos;
  };
  probe.init_script = shell::InitScript{
      "window.__qmInitAt = window.__qmInitAt || performance.now(); "
      "window.__qmInitSawPageScript = !!window.__qmPageScriptRan;",
      false};

  return {probe, bridge_test_service()};
}
#endif

}  // namespace qm::app
