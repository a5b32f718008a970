// The `updater` registration: the setup hook that guards start-up, and `check` as a page calls
// it, storing a PendingUpdate in the page's resource table.
#include <gtest/gtest.h>

#include "config/constants.hpp"
#include "config/shell_config.hpp"
#include "config/workbench.hpp"
#include "shell/service_registry.hpp"
#include "support/loopback.hpp"
#include "update/pending_update.hpp"
#include "update/updater_service.hpp"

namespace qm::update {
namespace {

using nlohmann::json;
using test::LoopbackServer;

UpdaterEnvironment environment(json settings) {
  return UpdaterEnvironment{
      .settings = std::move(settings),
      .current_version = "0.1.7",
      .product_name = "Quillmere",
      .identity = linux_identity(),
      .extra_ca_file = test::test_certificates().ca_file(),
      .env = [](std::string_view) { return std::optional<std::string>{}; },
  };
}

// A linear search by name. A missing command throws, so the test fails at once instead of going on
// without a command.
const bridge::Command& command(const shell::ServiceRegistration& s, const std::string& name) {
  for (const auto& c : s.commands)
    if (c.name == name) return c;
  throw std::runtime_error("no command " + name);
}

// Runs check as the main window of the given origin would. The caller's resource table is shared
// so stored updates can be counted across calls; the other context parts are empty or null.
bridge::CommandResult call(const shell::ServiceRegistration& s, json args,
                           const std::shared_ptr<bridge::ResourceTable>& resources) {
  bridge::CommandContext context(
      bridge::Caller{.window_label = "main", .origin = "https://quillmere.com"},
      bridge::Args("check", std::move(args)), {}, nullptr, resources, nullptr);
  return command(s, "check").run(context);
}

// Each case builds a fresh registry, so one failed setup cannot carry into the next. Setup errors
// are prefixed with the plugin text. An empty endpoints list passes setup, but a missing pubkey
// does not.
TEST(UpdaterService, SetupGuardsStartUp) {
  struct Case {
    json settings;
    std::string error;  // as the start-up failure reports it; empty when setup succeeds
  };
  const Case cases[] = {
      {json{{"endpoints", {"https://quillmere.com/desktop/latest.json"}}, {"pubkey", "k"}}, ""},
      {json{{"endpoints", {"http://quillmere.com/desktop/latest.json"}}, {"pubkey", "k"}},
       "failed to setup plugin updater: The configured updater endpoint must use a secure "
       "protocol like `https`."},
      {json{{"endpoints", json::array()}},
       "failed to setup plugin updater: missing field `pubkey`"},
      {json{{"pubkey", "k"}, {"windows", {{"installMode", "loud"}}}},
       "failed to setup plugin updater: unknown variant `loud`, expected one of `basicUi`, "
       "`quiet`, `passive`"},
  };
  for (const auto& c : cases) {
    shell::ServiceRegistry registry;
    ASSERT_TRUE(registry.add(updater_service(environment(c.settings))));
    auto built = registry.run_setup_hooks();
    EXPECT_EQ(built ? "" : built.error(), c.error) << c.settings.dump();
  }
}

TEST(UpdaterService, ShippedEnvironment) {
  const auto shipped = shipped_updater_environment();
  // The shipped configuration's own section and identity (config_test checks what they hold).
  EXPECT_EQ(shipped.settings, config::shipped_config().plugins.at("updater"));
  EXPECT_EQ(shipped.current_version, config::kVersion);
  EXPECT_EQ(shipped.product_name, config::kProductName);
  EXPECT_EQ(shipped.extra_ca_file, config::test_ca_file());
  auto registration = updater_service(shipped);
  EXPECT_EQ(registration.name, "updater");
  EXPECT_TRUE(registration.setup());
  // check is registered to run as a LongWorker. The service adds no navigation hook and no init
  // script.
  EXPECT_EQ(command(registration, "check").runs, bridge::Command::Runs::LongWorker);
  EXPECT_FALSE(registration.navigation_hook);
  EXPECT_FALSE(registration.init_script);
}

// The loopback server answers three paths: a newer release with a Linux deb entry, a 204 with no
// body, and an older release. Each service reads one of them through its configured endpoint.
TEST(UpdaterService, CheckStoresPendingUpdate) {
  LoopbackServer server(
      json{
          {"/latest.json",
           {{"body",
             R"({"version": "v0.1.8", "notes": "Faster", "pub_date": "2024-05-01T08:00:00.500+08:00",
                          "platforms": {"linux-x86_64-deb": {"url": "https://dl.test/q.deb", "signature": "sig"}}})"}}},
          {"/none", {{"status", 204}}},
          {"/old",
           {{"body", R"({"version": "0.1.6", "url": "https://dl.test/a", "signature": "s"})"}}}},
      "server");
  auto service = updater_service(
      environment(json{{"endpoints", {server.url("/latest.json")}}, {"pubkey", "k"}}));
  ASSERT_TRUE(service.setup());
  auto resources = std::make_shared<bridge::ResourceTable>();

  // An unreachable proxy fails the check and stores nothing.
  const std::string gone = "http://127.0.0.1:" + std::to_string(test::closed_port());
  auto result = call(service, json{{"proxy", gone}}, resources);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "error sending request for url (" + server.url("/latest.json") + ")");
  EXPECT_EQ(resources->size(), 0u);

  test::ForwardProxy proxy;
  result = call(service,
                json{{"headers", json::array({json::array({"X-Token", "t"})})},
                     {"timeout", 5000},
                     {"proxy", proxy.url()}},
                resources);
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(resources->size(), 1u);
  const auto rid = (*result)["rid"].get<std::uint32_t>();
  EXPECT_EQ((*result)["currentVersion"], "0.1.7");
  EXPECT_EQ((*result)["version"], "0.1.8");
  EXPECT_EQ((*result)["date"], "2024-05-01T08:00:00.5+08:00");
  EXPECT_EQ((*result)["body"], "Faster");
  EXPECT_EQ((*result)["rawJson"]["version"], "v0.1.8");
  // The six members are rid, currentVersion, version, date, body and rawJson.
  EXPECT_EQ(result->size(), 6u);

  auto pending = find_pending_update(*resources, rid);
  ASSERT_TRUE(pending) << pending.error();
  const PendingUpdate& p = **pending;
  EXPECT_EQ(p.current_version, "0.1.7");
  EXPECT_EQ(p.version, "0.1.8");
  EXPECT_EQ(p.download_url.href(), "https://dl.test/q.deb");
  EXPECT_EQ(p.signature, "sig");
  EXPECT_EQ(p.body, "Faster");
  // The +08:00 offset is kept as 28800 seconds; the time is not converted to UTC.
  EXPECT_EQ(p.date->offset_seconds, 8 * 3600);
  // Header names are stored in lowercase.
  EXPECT_EQ(p.headers, (net::Headers{{"x-token", "t"}}));  // no default Accept
  // The proxy URL is stored parsed, and parsing adds a trailing slash to the bare origin.
  EXPECT_EQ(p.proxy->href(), proxy.url() + "/");
  EXPECT_FALSE(p.timeout);  // the check's timeout is not carried over
  EXPECT_EQ(p.product_name, "Quillmere");
  EXPECT_EQ(p.settings.pubkey, "k");
  EXPECT_EQ(p.raw_json["platforms"]["linux-x86_64-deb"]["signature"], "sig");

  // No update: null, nothing stored.
  for (const char* path : {"/none", "/old"}) {
    // A 204 and a release older than 0.1.7 both give a null result and add nothing, so the table
    // size stays at one.
    auto other =
        updater_service(environment(json{{"endpoints", {server.url(path)}}, {"pubkey", "k"}}));
    ASSERT_TRUE(other.setup());
    auto none = call(other, json::object(), resources);
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none->is_null()) << path;
  }
  EXPECT_EQ(resources->size(), 1u);

  // Argument errors use the bridge's texts; catalogue texts pass through unchanged.
  EXPECT_EQ(
      call(service, json{{"timeout", "soon"}}, resources).error(),
      "invalid args `timeout` for command `check`: invalid type: string \"soon\", expected u64");
  EXPECT_EQ(call(service, json{{"target", "darwin-aarch64"}}, resources).error(),
            "the platform `darwin-aarch64` was not found in the response `platforms` object");
  auto empty = updater_service(environment(json{{"pubkey", "k"}}));
  ASSERT_TRUE(empty.setup());
  EXPECT_EQ(call(empty, json::object(), resources).error(),
            "Updater does not have any endpoints set.");
  EXPECT_EQ(resources->size(), 1u);
}

}  // namespace
}  // namespace qm::update
