// The permission catalogue: its services, their permissions and their default sets.
#include <gtest/gtest.h>

#include <set>

#include "access/catalogue.hpp"

namespace qm::access {
namespace {

// Sums the per-service command counts (15+4+5+22+8+1+12+18+78+3+2+4 = 172 commands) and expects
// each command to yield one allow and one deny permission, so the grand total is 2 × 172 + 1 =
// 345, the extra one being the opener's command-less permission.
TEST(Catalogue, HoldsThirteenServicesAndTheirCommandCounts) {
  const Catalogue catalogue = shipped_catalogue();
  const std::map<std::string, std::size_t> commands = {
      {"core", 0},          {"core:app", 15},    {"core:event", 4},     {"core:image", 5},
      {"core:menu", 22},    {"core:path", 8},    {"core:resources", 1}, {"core:tray", 12},
      {"core:webview", 18}, {"core:window", 78}, {"opener", 3},         {"process", 2},
      {"updater", 4}};
  // Checking the size first makes an added or dropped service fail here, since the loop below only
  // visits the services this table lists.
  ASSERT_EQ(catalogue.size(), commands.size());
  std::size_t total = 0;
  for (const auto& [key, count] : commands) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(catalogue.contains(key));
    const ServiceManifest& m = catalogue.at(key);
    // Only the opener carries a permission that names no command, so only it gets one more
    // permission than twice its command count.
    const std::size_t extra = key == "opener" ? 1 : 0;  // allow-default-urls
    EXPECT_EQ(m.permissions.size(), 2 * count + extra);
    EXPECT_EQ(m.default_set.identifier, "default");
    // Every shipped default set has the identifier "default" and an empty description, whatever
    // its members.
    EXPECT_EQ(m.default_set.description, "");
    total += m.permissions.size();
  }
  // 345 is 2 × 172 + 1; a permission added to or removed from any service shifts it.
  EXPECT_EQ(total, 345u);
}

// Each command permission names exactly one command on its own side and none on the other, its
// identifier is built from that command, and its opposite-sided partner exists too.
TEST(Catalogue, EveryCommandHasAnAllowAndADenyPermissionNamedWithHyphens) {
  for (const auto& [key, m] : shipped_catalogue()) {
    for (const auto& [id, p] : m.permissions) {
      SCOPED_TRACE(key + " " + id);
      EXPECT_EQ(id, p.identifier);
      // This is the one permission that names no command, so it has no partner and no identifier
      // to rebuild.
      if (id == "allow-default-urls") continue;
      const bool allow = id.starts_with("allow-");
      // The allow- prefix decides which list must hold the single command and which must stay
      // empty.
      const auto& named = allow ? p.allow_commands : p.deny_commands;
      const auto& other = allow ? p.deny_commands : p.allow_commands;
      ASSERT_EQ(named.size(), 1u);
      EXPECT_TRUE(other.empty());
      // Rebuilding the identifier from the command proves the name round-trips, for example "deny"
      // with "download_and_install" gives "deny-download-and-install".
      EXPECT_EQ(id, permission_identifier(allow ? "allow" : "deny", named[0]));
      // The partner lookup makes allow and deny come in pairs, which is what makes the 2 × count
      // figure above hold.
      EXPECT_TRUE(
          m.permissions.contains(permission_identifier(allow ? "deny" : "allow", named[0])));
      // Command permissions carry no scope entries of their own; only the opener's URL permission
      // has any.
      EXPECT_FALSE(p.scope_allow || p.scope_deny);
    }
  }
}

// The opener's URL permission exists only to carry scope entries: no commands on either side, four
// allowed URL patterns and no denied ones.
TEST(Catalogue, OpenerDefaultUrlsNamesNoCommandAndCarriesFourUrlEntries) {
  const Catalogue catalogue = shipped_catalogue();
  const Permission& p = catalogue.at("opener").permissions.at("allow-default-urls");
  EXPECT_TRUE(p.allow_commands.empty());
  EXPECT_TRUE(p.deny_commands.empty());
  ASSERT_TRUE(p.scope_allow);
  // Converting to JSON compares the four entries in order, so reordering them fails the test.
  EXPECT_EQ(nlohmann::json(*p.scope_allow),
            nlohmann::json::parse(
                R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
  EXPECT_FALSE(p.scope_deny);
}

// Most default sets are listed in the catalogue's own order rather than sorted, for example the
// app set starts with "allow-version" before "allow-name".
TEST(Catalogue, DefaultSetsInTheirOwnOrder) {
  const Catalogue catalogue = shipped_catalogue();
  const std::map<std::string, std::vector<std::string>> sets = {
      {"core",
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app",
       {"allow-version", "allow-name", "allow-velmar-version", "allow-identifier",
        "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
        "allow-supports-multiple-windows"}},
      {"core:event", {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:image",
       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
      {"core:resources", {"allow-close"}},
      {"core:webview",
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
        "allow-internal-toggle-devtools"}},
      {"opener", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
      {"process", {"allow-exit", "allow-restart"}},
      {"updater", {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
  };
  for (const auto& [key, expected] : sets) {
    EXPECT_EQ(catalogue.at(key).default_set.permissions, expected) << key;
  }
  // "All allow- permissions" services: every allow- permission once, in identifier order.
  for (const char* key : {"core:menu", "core:path", "core:tray"}) {
    std::vector<std::string> allows;
    for (const auto& [id, p] : catalogue.at(key).permissions) {
      if (id.starts_with("allow-")) allows.push_back(id);
    }
    EXPECT_EQ(catalogue.at(key).default_set.permissions, allows) << key;
  }
  // Only the count is pinned for windows: 28 of its 78 commands are in the default set, and the
  // other 50 appear in the ungranted list below.
  EXPECT_EQ(catalogue.at("core:window").default_set.permissions.size(), 28u);
}

// The commands the catalogue offers but the shipped grant does not cover.
TEST(Catalogue, UngrantedCommandsAreOfferedButOutsideTheDefaultSets) {
  // The lists add up per service: app 8 granted + 7 = 15 commands, webview 4 + 14 = 18, window 28
  // + 50 = 78, opener 2 + 1 = 3.
  const Catalogue catalogue = shipped_catalogue();
  const std::map<std::string, std::vector<std::string>> ungranted = {
      {"core:app",
       {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
        "remove_data_store", "set_app_theme", "set_dock_visibility"}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
        "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
        "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
        "webview_hide", "webview_show"}},
      {"core:window",
       {"center",
        "close",
        "create",
        "destroy",
        "hide",
        "maximize",
        "minimize",
        "request_user_attention",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "toggle_maximize",
        "unmaximize",
        "unminimize"}},
      {"opener", {"open_path"}},
  };
  // Per service, the default set and the ungranted commands together cover every command once.
  for (const auto& [key, commands] : ungranted) {
    SCOPED_TRACE(key);
    const ServiceManifest& m = catalogue.at(key);
    std::set<std::string> offered;
    for (const auto& [id, p] : m.permissions) {
      // Only permissions that allow a command count as offered, which leaves out every deny-
      // permission and the opener's command-less one.
      if (!p.allow_commands.empty()) offered.insert(id);
    }
    std::set<std::string> covered(m.default_set.permissions.begin(),
                                  m.default_set.permissions.end());
    // The opener's default set holds the command-less URL permission, which is not in the offered
    // set, so it is removed before comparing.
    covered.erase("allow-default-urls");
    for (const std::string& c : commands) {
      // insert returns false when the identifier is already present, so a command that is both
      // listed as ungranted and in the default set is reported here.
      EXPECT_TRUE(covered.insert(permission_identifier("allow", c)).second) << c;
    }
    // Equality catches both gaps: an offered command in neither list, and a listed command the
    // catalogue does not offer.
    EXPECT_EQ(covered, offered);
  }
}

TEST(Catalogue, CommandKeysAndIdentifiers) {
  // A command key drops any "core:" prefix and joins the rest as "plugin:" + name + "|" + command.
  EXPECT_EQ(command_key("core:window", "title"), "plugin:window|title");
  EXPECT_EQ(command_key("opener", "open_url"), "plugin:opener|open_url");
  EXPECT_EQ(plugin_name("core:resources"), "resources");
  EXPECT_EQ(plugin_name("updater"), "updater");
  // Underscores in the command become hyphens after the "allow" or "deny" prefix.
  EXPECT_EQ(permission_identifier("deny", "download_and_install"), "deny-download-and-install");
}

}  // namespace
}  // namespace qm::access
