// The shipped policy, expanded from the catalogue, equals the table the shell must ship.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "access/shipped_policy.hpp"

namespace qm::access {
namespace {

// The 100 granted commands, by service.
const std::map<std::string, std::vector<std::string>> kGranted = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "velmar_version", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"process", {"exit", "restart"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
};

// The policy is built once for the whole suite, shared by every test through policy_, and deleted
// in the suite teardown.
class ShippedTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto built = build_access_policy();
    ASSERT_TRUE(built) << built.error();
    policy_ = new AccessPolicy(std::move(*built));
  }
  static void TearDownTestSuite() { delete policy_; }
  static const PolicyTables& tables() { return policy_->tables(); }
  static AccessPolicy* policy_;
};
AccessPolicy* ShippedTable::policy_ = nullptr;

// The granted lists add up to 8+4+5+22+8+1+12+4+28+2+2+4 = 100 keys, and each becomes "plugin:" +
// service + "|" + command.
TEST_F(ShippedTable, GrantsExactlyTheHundredKeys) {
  std::set<std::string> expected;
  for (const auto& [service, commands] : kGranted) {
    for (const std::string& c : commands) expected.insert("plugin:" + service + "|" + c);
  }
  // Checking the count guards the expected list itself before it is compared with the table.
  ASSERT_EQ(expected.size(), 100u);
  std::set<std::string> actual;
  for (const auto& [key, grants] : tables().grants) actual.insert(key);
  EXPECT_EQ(actual, expected);
}

// Each key has exactly two grants, local first and then the workbench pattern, and both are
// limited to the window "main" with no webview patterns and no scope number.
TEST_F(ShippedTable, EveryKeyHasTheLocalThenTheRemoteGrantForMain) {
  for (const auto& [key, grants] : tables().grants) {
    SCOPED_TRACE(key);
    ASSERT_EQ(grants.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<LocalContext>(grants[0].context));
    const auto* remote = std::get_if<RemotePattern>(&grants[1].context);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->text(), "https://quillmere.com/*");
    for (const CommandGrant& g : grants) {
      ASSERT_EQ(g.windows.size(), 1u);
      EXPECT_EQ(g.windows[0].text(), "main");
      EXPECT_TRUE(g.webviews.empty());
      EXPECT_FALSE(g.scope_id);
    }
  }
}

// The opener is the only service with service-wide scope entries; asking for a service or scope
// number that has none returns empty lists.
TEST_F(ShippedTable, RefusalsAndCommandScopesAreEmptyAndTheOpenerHasItsUrls) {
  EXPECT_TRUE(tables().refusals.empty());
  EXPECT_TRUE(tables().command_scopes.empty());
  ASSERT_EQ(tables().service_scopes.size(), 1u);
  const ScopeLists expected{
      {{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}},
      {}};
  EXPECT_EQ(policy_->service_scope("opener"), expected);
  EXPECT_EQ(policy_->service_scope("updater"), ScopeLists{});
  EXPECT_EQ(policy_->command_scope(0), ScopeLists{});
  // The shipped policy declares no application commands, only plugin commands.
  EXPECT_FALSE(policy_->declares_application_commands());
}

TEST(ShippedPolicy, RemotePatternFollowsTheWorkbenchOrigin) {
  auto policy = build_access_policy("http://127.0.0.1:8123");
  ASSERT_TRUE(policy) << policy.error();
  const auto& grants = policy->tables().grants.at("plugin:updater|check");
  EXPECT_EQ(std::get<RemotePattern>(grants[1].context).text(), "http://127.0.0.1:8123/*");
  EXPECT_TRUE(policy->check_access("plugin:updater|check", "main", "main",
                                   RemoteOrigin{"http://127.0.0.1:8123/index.html"}));
  EXPECT_FALSE(policy->check_access("plugin:updater|check", "main", "main",
                                    RemoteOrigin{"https://quillmere.com/"}));
}

}  // namespace
}  // namespace qm::access
