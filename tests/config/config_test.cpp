// What the shell does because of its shipped configuration: it starts one window on the workbench
// page, that page reaches the bridge there, updates come from the workbench with a key that
// reads, and the product's identity is the same wherever it is shown. The values themselves live
// in one place (config/constants.hpp, shipped_config.cpp) and are not repeated here.
#include <gtest/gtest.h>

#include "access/origin.hpp"
#include "config/constants.hpp"
#include "config/shell_context.hpp"
#include "config/workbench.hpp"
#include "signature/minisign_files.hpp"
#include "update/settings.hpp"
#include "web/base64.hpp"
#include "web/semver.hpp"

namespace qm::config {
namespace {

ShellContext shipped() {
  auto ctx = build_shell_context();
  EXPECT_TRUE(ctx) << ctx.error();
  return ctx ? std::move(*ctx) : ShellContext{};
}

TEST(ShippedConfig, OneWindowStartsOnTheWorkbenchPageAndThatPageReachesTheBridge) {
  const ShellContext ctx = shipped();
  std::vector<const WindowSettings*> started;
  for (const WindowSettings& w : ctx.config.windows)
    if (w.create) started.push_back(&w);
  ASSERT_EQ(started.size(), 1u);
  const WindowSettings& main = *started[0];
  EXPECT_EQ(main.label, kMainWindowLabel);
  EXPECT_EQ(main.url.kind, WindowUrl::Kind::External);
  EXPECT_EQ(main.url.text, workbench_origin() + std::string(kWorkbenchPath));
  EXPECT_EQ(ctx.config.build.dev_url, main.url.text) << "development loads the same page";
  EXPECT_LE(main.min_width, main.width);
  EXPECT_LE(main.min_height, main.height);

  // The workbench in the main window is granted the updater; the same page elsewhere is not.
  const access::BuiltinOrigin builtin("velmar://localhost");
  const auto origin = access::classify_origin(main.url.text, builtin, true);
  EXPECT_TRUE(ctx.policy->check_access("plugin:updater|check", main.label, main.label, origin));
  EXPECT_FALSE(ctx.policy->check_access("plugin:updater|check", "other", "other", origin));
  EXPECT_FALSE(
      ctx.policy->check_access("plugin:updater|check", main.label, main.label,
                               access::classify_origin("https://elsewhere.test/", builtin, true)));
}

TEST(ShippedConfig, UpdatesComeFromTheWorkbenchWithAKeyThatReads) {
  const ShellContext ctx = shipped();
  const auto settings = update::read_update_settings(ctx.config.plugins.at("updater"));
  ASSERT_TRUE(settings) << settings.error();
  ASSERT_EQ(settings->endpoints.size(), 1u);
  EXPECT_EQ(settings->endpoints[0].origin(), workbench_origin());
  EXPECT_FALSE(settings->dangerous_insecure_transport_protocol);
  const auto key_file = web::decode_base64(settings->pubkey);
  ASSERT_TRUE(key_file);
  const auto key = signature::parse_public_key(std::string(key_file->begin(), key_file->end()));
  EXPECT_TRUE(key) << key.error();
}

TEST(ShippedConfig, TheProductIsNamedAndVersionedAlikeEverywhere) {
  const ShellContext ctx = shipped();
  EXPECT_TRUE(web::parse_semantic_version(kVersion)) << kVersion;
  for (const std::string& version : {ctx.config.version.value_or(""), ctx.package.version})
    EXPECT_EQ(version, kVersion);
  for (const std::string& name :
       {ctx.config.product_name.value_or(""), ctx.package.name, ctx.config.windows.at(0).title})
    EXPECT_EQ(name, kProductName);
  EXPECT_EQ(ctx.config.identifier, kIdentifier);
}

}  // namespace
}  // namespace qm::config
