// The shipped configuration holds the values the product is defined by.
#include <gtest/gtest.h>

#include "config/shell_context.hpp"
#include "config/workbench.hpp"

namespace qm::config {
namespace {

TEST(ShippedConfig, MainWindowAndIdentity) {
  auto ctx = build_shell_context();
  ASSERT_TRUE(ctx) << ctx.error();
  const ShellConfig& c = ctx->config;
  EXPECT_EQ(c.product_name, "Quillmere");
  EXPECT_EQ(c.version, "0.1.7");
  EXPECT_EQ(c.identifier, "com.corvane.tamsel.quenlow");
  ASSERT_EQ(c.windows.size(), 1u);
  const WindowSettings& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url.kind, WindowUrl::Kind::External);
  EXPECT_EQ(w.url.text, workbench_origin() + "/?desktop=1");
  EXPECT_EQ(c.build.dev_url, w.url.text);
  EXPECT_TRUE(w.center);
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 820);
  EXPECT_EQ(w.min_width, 1100);
  EXPECT_EQ(w.min_height, 720);
  EXPECT_FALSE(w.max_width || w.max_height);
  EXPECT_EQ(w.title, "Quillmere");
  EXPECT_TRUE(w.drag_drop_enabled);
  EXPECT_FALSE(w.incognito);
  EXPECT_FALSE(w.zoom_hotkeys_enabled);
  EXPECT_FALSE(w.devtools.has_value());
  EXPECT_FALSE(w.use_https_scheme);
  EXPECT_TRUE(w.general_autofill_enabled);
  EXPECT_FALSE(c.with_global_bridge);
  EXPECT_FALSE(c.tray_icon.has_value());
  EXPECT_EQ(c.bundle.icon, std::vector<std::string>{"icons/icon.ico"});
  EXPECT_FALSE(c.security.csp.has_value());

  EXPECT_EQ(ctx->package.name, "Quillmere");
  EXPECT_EQ(ctx->package.version, "0.1.7");
  EXPECT_EQ(ctx->package.authors, "Quillmere E-commerce");
  EXPECT_EQ(ctx->package.crate_name, "corvane_tamsel_desktop");
  EXPECT_EQ(ctx->default_icon.rgba.size(), 1024u);
}

TEST(ShippedConfig, UpdaterSectionHasOnlyEndpointAndKey) {
  auto ctx = build_shell_context();
  ASSERT_TRUE(ctx);
  const auto& updater = ctx->config.plugins.at("updater");
  EXPECT_EQ(updater.size(), 2u);
  EXPECT_EQ(updater["endpoints"],
            nlohmann::json::array({workbench_origin() + "/desktop/latest.json"}));
  EXPECT_EQ(updater["pubkey"].get<std::string>().size(), 152u);
}

}  // namespace
}  // namespace qm::config
