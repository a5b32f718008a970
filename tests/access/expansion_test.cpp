// Capability expansion over a small catalogue: sets, contexts, refusals and scopes.
#include <gtest/gtest.h>

#include "access/access_policy.hpp"
#include "access/capability.hpp"

namespace qm::access {
namespace {

// Builds a permission with an empty deny list and no scope entries unless they are given.
Permission permission(std::string id, std::vector<std::string> allow,
                      std::vector<std::string> deny = {},
                      std::optional<std::vector<ScopeEntry>> scope_allow = std::nullopt,
                      std::optional<std::vector<ScopeEntry>> scope_deny = std::nullopt) {
  return Permission{std::move(id), std::move(allow), std::move(deny), std::move(scope_allow),
                    std::move(scope_deny)};
}

// Every fixture service gets a default set named "default" with an empty description, and its
// permissions are keyed by their own identifiers.
ServiceManifest manifest(std::vector<std::string> defaults, std::vector<Permission> perms) {
  ServiceManifest m{PermissionSet{"default", "", std::move(defaults)}, {}};
  for (Permission& p : perms) m.permissions.emplace(p.identifier, std::move(p));
  return m;
}

// "core" nests the default sets of "core:beta" and "alpha"; "alpha" has a denying permission,
// one with its own scope and one that only carries service-wide entries.
Catalogue fixture() {
  // Only the "core" default set refers to other services, so resolving it checks that default sets
  // nest across services.
  Catalogue c;
  c.emplace("core", manifest({"core:beta:default", "alpha:default"}, {}));
  c.emplace("core:beta", manifest({"allow-b"}, {permission("allow-b", {"b"})}));
  c.emplace(
      "alpha",
      manifest({"allow-two", "allow-one", "allow-wide"},
               {permission("allow-one", {"one"}), permission("allow-two", {"two"}),
                permission("deny-one", {}, {"one"}),
                permission("allow-scoped", {"scoped"}, {}, std::vector<ScopeEntry>{{{"x", 1}}},
                           std::vector<ScopeEntry>{{{"x", 2}}}),
                permission("allow-wide", {}, {}, std::vector<ScopeEntry>{{{"url", "a:*"}}})}));
  return c;
}

// One local context plus two remote patterns means each command a permission reaches gets three
// grants: the local one first, then the patterns in the order listed.
Capability capability(std::vector<std::string> permissions) {
  Capability cap;
  cap.windows = {"main"};
  cap.local = true;
  cap.remote_urls = {"https://one.example/*", "https://two.example/*"};
  cap.permissions = std::move(permissions);
  return cap;
}

// EXPECT is used because gtest's ASSERT cannot appear in a function that returns a value; on
// failure, empty tables let the calling test continue and fail on its own checks.
AccessPolicy expand(std::vector<Capability> caps) {
  auto tables = expand_capabilities(fixture(), caps);
  EXPECT_TRUE(tables) << tables.error();
  return AccessPolicy(tables ? std::move(*tables) : PolicyTables{});
}

// Any context that is not a remote pattern is shown as "local", so the list reads in the order the
// grants were made.
std::vector<std::string> contexts(const std::vector<CommandGrant>& grants) {
  std::vector<std::string> out;
  for (const CommandGrant& g : grants) {
    const auto* remote = std::get_if<RemotePattern>(&g.context);
    out.push_back(remote ? remote->text() : "local");
  }
  return out;
}

// "core:default" reaches b, one and two; allow-wide names no command, so it adds no key, but its
// URL entry goes into the service-wide scope.
TEST(Expansion, NestedDefaultSetsReachEveryMemberWithOneGrantPerContextInOrder) {
  AccessPolicy policy = expand({capability({"core:default"})});
  const GrantTable& grants = policy.tables().grants;
  ASSERT_EQ(grants.size(), 3u);
  const std::vector<std::string> expected = {"local", "https://one.example/*",
                                             "https://two.example/*"};
  for (const char* key : {"plugin:beta|b", "plugin:alpha|one", "plugin:alpha|two"}) {
    ASSERT_TRUE(grants.contains(key)) << key;
    EXPECT_EQ(contexts(grants.at(key)), expected) << key;
  }
  // deny-one and allow-scoped are not in any default set, so there are no refusals and no command
  // scopes.
  EXPECT_EQ(policy.service_scope("alpha"), (ScopeLists{{{{"url", "a:*"}}}, {}}));
  EXPECT_TRUE(policy.tables().refusals.empty());
  EXPECT_TRUE(policy.tables().command_scopes.empty());
}

// With local turned off, only the two remote grants remain, and a call from a built-in page is
// refused.
TEST(Expansion, RemoteOnlyCapabilityHasNoLocalGrant) {
  Capability cap = capability({"alpha:allow-one"});
  cap.local = false;
  AccessPolicy policy = expand({cap});
  EXPECT_EQ(contexts(policy.tables().grants.at("plugin:alpha|one")),
            (std::vector<std::string>{"https://one.example/*", "https://two.example/*"}));
  EXPECT_FALSE(policy.check_access("plugin:alpha|one", "main", "main", LocalOrigin{}));
  EXPECT_TRUE(policy.check_access("plugin:alpha|one", "main", "main",
                                  RemoteOrigin{"https://two.example/x"}));
}

// allow-one is reached directly, through alpha:default and through core:default, but still yields
// 3 grants rather than 9, and allow-wide's entry appears once.
TEST(Expansion, PermissionReachedTwiceAddsItsGrantsOnce) {
  AccessPolicy policy = expand({capability({"alpha:allow-one", "alpha:default", "core:default"})});
  EXPECT_EQ(policy.tables().grants.at("plugin:alpha|one").size(), 3u);
  EXPECT_EQ(policy.service_scope("alpha").allow.size(), 1u);
}

// The second capability has no remote patterns, so it adds only a local grant: 3 + 1 = 4 grants,
// appended after the first capability's grants.
TEST(Expansion, GrantsOfSeveralCapabilitiesFollowCapabilityOrder) {
  Capability other = capability({"alpha:allow-one"});
  other.windows = {"other-*"};
  other.remote_urls = {};
  AccessPolicy policy = expand({capability({"alpha:allow-one"}), other});
  const auto& grants = policy.tables().grants.at("plugin:alpha|one");
  ASSERT_EQ(grants.size(), 4u);
  EXPECT_EQ(grants[3].windows.at(0).text(), "other-*");
  // Only the appended grant's "other-*" pattern matches "other-1"; the three "main" grants do not,
  // so exactly one grant admits the call.
  auto admitted = policy.check_access("plugin:alpha|one", "other-1", "", LocalOrigin{});
  ASSERT_TRUE(admitted);
  EXPECT_EQ(admitted->size(), 1u);
}

// The denier's local context and two remote patterns give 3 refusals for its "kiosk" window, and a
// refusal overrides the granter's grant to that same window.
TEST(Expansion, DenyingPermissionFillsTheRefusalTableForTheCallersItNames) {
  Capability granter = capability({"alpha:allow-one"});
  granter.windows = {"main", "kiosk"};
  Capability denier = capability({"alpha:deny-one"});
  denier.windows = {"kiosk"};
  AccessPolicy policy = expand({granter, denier});
  ASSERT_EQ(policy.tables().refusals.at("plugin:alpha|one").size(), 3u);
  EXPECT_TRUE(policy.check_access("plugin:alpha|one", "main", "", LocalOrigin{}));
  auto refused = policy.check_access("plugin:alpha|one", "kiosk", "", LocalOrigin{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Command plugin:alpha|one not allowed by ACL");
}

// Every grant made from a scoped permission carries the same scope number, and that number looks
// up the permission's own allow and deny entries.
TEST(Expansion, ScopedPermissionGetsAScopeNumberThatItsGrantsCarry) {
  AccessPolicy policy = expand({capability({"alpha:allow-scoped", "alpha:allow-wide"})});
  const auto& grants = policy.tables().grants.at("plugin:alpha|scoped");
  ASSERT_EQ(grants.size(), 3u);
  ASSERT_TRUE(grants[0].scope_id);
  for (const CommandGrant& g : grants) EXPECT_EQ(g.scope_id, grants[0].scope_id);
  EXPECT_EQ(policy.command_scope(*grants[0].scope_id), (ScopeLists{{{{"x", 1}}}, {{{"x", 2}}}}));

  auto admitted = policy.check_access("plugin:alpha|scoped", "main", "", LocalOrigin{});
  ASSERT_TRUE(admitted);
  // The command's own entries come first, then the service-wide ones.
  EXPECT_EQ(policy.scope_for("alpha", *admitted),
            (ScopeLists{{{{"x", 1}}, {{"url", "a:*"}}}, {{{"x", 2}}}}));
}

// A grant that names only webview patterns matches on the webview label, whatever the window label
// is.
TEST(Expansion, WebviewPatternsAdmitWhateverTheWindow) {
  Capability cap = capability({"alpha:allow-one"});
  cap.windows = {};
  cap.webviews = {"side-*"};
  AccessPolicy policy = expand({cap});
  EXPECT_TRUE(policy.check_access("plugin:alpha|one", "any", "side-1", LocalOrigin{}));
  EXPECT_FALSE(policy.check_access("plugin:alpha|one", "main", "main", LocalOrigin{}));
}

// An unknown permission, an unknown service, an identifier with no service, and a permission
// looked up under the wrong service all fail the whole expansion with the same message.
TEST(Expansion, UnknownIdentifiersFail) {
  const Catalogue catalogue = fixture();
  for (const char* id : {"alpha:allow-nope", "nope:default", "allow-one", "core:beta:allow-one"}) {
    const Capability caps[] = {capability({id})};
    auto tables = expand_capabilities(catalogue, caps);
    ASSERT_FALSE(tables) << id;
    EXPECT_EQ(tables.error(), "Permission " + std::string(id) + " not found");
  }
}

}  // namespace
}  // namespace qm::access
