// The portable wiring every backend uses: which commands pages can reach, and the services'
// commands and setup hooks after the core's.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "access/catalogue.hpp"
#include "config/workbench.hpp"
#include "shell/core/shell_core.hpp"

namespace qm::shell::core {
namespace {

// Builds the shell context and shares it read-only; a failed build is reported with its message.
std::shared_ptr<const config::ShellContext> context() {
  auto ctx = config::build_shell_context();
  EXPECT_TRUE(ctx) << ctx.error();
  return std::make_shared<const config::ShellContext>(std::move(*ctx));
}

// A granted command that no family offers answers "not found"; one offered but not granted is
// dead code. Both show up here, per family.
TEST(ShellCore, TheCoreFamiliesOfferExactlyTheCommandsThePolicyGrants) {
  const auto ctx = context();
  // Both maps go from a service name to its set of command names, so the two can be compared
  // whole.
  std::map<std::string, std::set<std::string>> offered, granted;
  for (const auto& family : core_families(ctx, std::make_shared<EventBus>(), {})) {
    auto& names = offered[family.name];
    // insert() reports false when a family offers the same command name twice.
    for (const auto& c : family.commands) EXPECT_TRUE(names.insert(c.name).second) << c.name;
  }
  const access::Catalogue catalogue = access::shipped_catalogue();
  // Grant keys have the form "plugin:<service>|<command>"; for example "plugin:window|title"
  // leaves rest "window|title", service "window" and command "title".
  for (const auto& [key, grants] : ctx->policy->tables().grants) {
    const std::string_view rest = std::string_view(key).substr(std::string_view("plugin:").size());
    const std::string service(rest.substr(0, rest.find('|')));
    // Only services the catalogue lists as "core:<service>" are counted, so grants for services
    // that register themselves are left out of the comparison.
    if (catalogue.contains("core:" + service)) {
      granted[service].insert(std::string(rest.substr(rest.find('|') + 1)));
    }
  }
  // Comparing the whole maps catches a command missing on either side and a family with nothing
  // granted.
  EXPECT_EQ(offered, granted);
}

TEST(ShellCore, ServicesCommandsFollowTheCoreAndTheirSetupHooksRunLast) {
  const auto ctx = context();
  // The runner calls each posted function at once on this thread, so every dispatch below has
  // answered before it returns.
  ShellCore core(ctx, "velmar://localhost", [](std::function<void()> fn) { fn(); });
  std::vector<std::string> ran;
  ServiceRegistry services;
  for (std::string name : {"opener", "process"}) {
    ServiceRegistration s;
    s.name = name;
    // Each hook captures its own copy of the name and records the order in which hooks ran.
    s.setup = [&ran, name]() -> std::expected<void, std::string> {
      ran.push_back(name);
      if (name == "process") return std::unexpected("no process today");
      return {};
    };
    if (name == "opener") {
      s.commands.push_back(
          {"open_url", bridge::Command::Runs::MainThread,
           [](bridge::CommandContext&) -> bridge::CommandResult { return "opened"; }});
    }
    ASSERT_TRUE(services.add(std::move(s)));
  }
  // The backend adds a "version" command under the same "app" service whose "name" the core
  // answers.
  BackendParts parts;
  parts.extra.push_back(
      {"app",
       {{"version", bridge::Command::Runs::MainThread,
         [](bridge::CommandContext&) -> bridge::CommandResult { return "the backend's"; }}}});

  const auto built = core.build(services, std::move(parts));
  ASSERT_FALSE(built);
  // A failing setup hook turns into the build's error as "failed to setup plugin <name>:
  // <message>".
  EXPECT_EQ(built.error(), "failed to setup plugin process: no process today");
  // Hooks run in registration order; the failing one is the last here, so this does not show
  // whether a failure stops later hooks.
  EXPECT_EQ(ran, (std::vector<std::string>{"opener", "process"}));

  // Sends one command with empty arguments from the main window at the workbench origin; because
  // the runner is synchronous, an unset result means no answer was given.
  auto call = [&](std::string cmd) {
    std::optional<bridge::CommandResult> result;
    const std::string url = config::workbench_origin() + "/";
    core.dispatcher().dispatch({"main", "main", "", url, 1, 1},
                               R"({"cmd":")" + cmd + R"(","args":{}})",
                               std::make_shared<bridge::ResourceTable>(), nullptr,
                               [&](bridge::CommandResult r) { result = std::move(r); });
    EXPECT_TRUE(result) << cmd;
    return result.value_or(std::unexpected("no answer"));
  };
  // Even after the failed build, the core's command, the backend's extra command and the service's
  // command all answer.
  EXPECT_EQ(call("plugin:app|name"), bridge::CommandResult(ctx->package.name));
  EXPECT_EQ(call("plugin:app|version"), bridge::CommandResult("the backend's"));
  EXPECT_EQ(call("plugin:opener|open_url"), bridge::CommandResult("opened"));
}

// A backend without a window system yet (Windows today) leaves its parts empty: a page that calls
// the families needing them gets the answer it would get for a window that is not there.
TEST(ShellCore, FamiliesWithoutTheirBackendPartAnswerAsForWhatIsNotThere) {
  const auto ctx = context();
  ShellCore core(ctx, "velmar://localhost", [](std::function<void()> fn) { fn(); });
  // Building with no services and empty backend parts succeeds.
  ASSERT_TRUE(core.build(ServiceRegistry{}, {}));
  const struct {
    std::string cmd, args, error;
  } cases[] = {
      {"plugin:window|title", "{}", "window `main` not found"},
      {"plugin:window|is_maximized", R"({"label":"main"})", "window `main` not found"},
      {"plugin:window|internal_toggle_maximize", "{}", "window `main` not found"},
      {"plugin:webview|webview_size", "{}", "webview `main` not found"},
      {"plugin:webview|internal_toggle_devtools", "{}", "webview `main` not found"},
      {"plugin:tray|new", R"({"options":{"id":"t"}})",
       "cannot put up the tray icon: no tray is built into this program"},
  };
  for (const auto& c : cases) {
    std::optional<bridge::CommandResult> result;
    core.dispatcher().dispatch({"main", "main", "", config::workbench_origin() + "/", 1, 1},
                               R"({"cmd":")" + c.cmd + R"(","args":)" + c.args + "}",
                               std::make_shared<bridge::ResourceTable>(), nullptr,
                               [&](bridge::CommandResult r) { result = std::move(r); });
    ASSERT_TRUE(result) << c.cmd;
    // The error text is compared whole, so the window, webview and tray families answer exactly as
    // they would for a missing window or webview or an absent tray.
    EXPECT_EQ(*result, bridge::CommandResult(std::unexpected(c.error))) << c.cmd;
  }
}

}  // namespace
}  // namespace qm::shell::core
