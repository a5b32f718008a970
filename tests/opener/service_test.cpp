// The opener's registration and its commands as the bridge runs them: the shipped policy's
// grants decide the scope, refused requests open nothing, and OS failures come back as text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config/test_policy.hpp"
#include "opener/opener_service.hpp"

namespace qm::opener {
namespace {

using nlohmann::json;

// One recorded call to the opener: the text it received, the program if one was named, and which
// of the two methods took it; the defaulted equality lets a test compare the whole call list at
// once.
struct Opened {
  std::string target;
  std::optional<std::string> program;
  bool as_address;  // handed over with open_address, never looked up as a file
  bool operator==(const Opened&) const = default;
};

// Both overrides go through record, so every call is logged, whichever method took it and whether
// it succeeds or fails.
class RecordingOpener final : public platform::SystemOpener {
 public:
  std::expected<void, platform::IoError> open_target(
      std::string_view target, std::optional<std::string_view> program) override {
    return record(target, program, false);
  }
  std::expected<void, platform::IoError> open_address(
      std::string_view address, std::optional<std::string_view> program) override {
    return record(address, program, true);
  }
  std::vector<Opened> opened;
  // When set, calls still get recorded but return an IoError with message "Operation not
  // supported" and code 95; the OpenUrl test expects the service to turn this into "Operation not
  // supported (os error 95)".
  bool fail = false;

 private:
  std::expected<void, platform::IoError> record(std::string_view target,
                                                std::optional<std::string_view> program,
                                                bool as_address) {
    opened.push_back({std::string(target),
                      program ? std::optional<std::string>(*program) : std::nullopt, as_address});
    // The call is logged before the failure is returned, so opened also lists attempts that
    // failed.
    if (fail) return std::unexpected(platform::IoError{"Operation not supported", 95});
    return {};
  }
};

// Logs only the folder of each show_items call, ignores the items and always succeeds.
class RecordingRevealer final : public platform::ItemRevealer {
 public:
  std::expected<void, platform::IoError> show_items(std::string_view folder,
                                                    std::span<const std::string>) override {
    folders.emplace_back(folder);
    return {};
  }
  std::vector<std::string> folders;
};

class OpenerServiceTest : public ::testing::Test {
 protected:
  // Builds the opener registration around the two recorders, a null third dependency and the given
  // settings (null by default); each tell_user notice is kept in told_ as a (label, text) pair.
  shell::ServiceRegistration service(json settings = nullptr) {
    OpenerDeps deps{opener_, revealer_, nullptr, std::move(settings)};
    deps.tell_user = [this](std::string_view label, std::string text) {
      told_.emplace_back(label, std::move(text));
    };
    return opener_service(std::move(deps));
  }

  // Runs the command as the bridge would for the main window on the workbench.
  bridge::CommandResult call(const shell::ServiceRegistration& s, const std::string& name,
                             json args) {
    // The policy names commands in the form "plugin:opener|<command>", so this key is what
    // check_access is asked about.
    const std::string key = "plugin:opener|" + name;
    auto grants =
        policy_->check_access(key, "main", "main", access::RemoteOrigin{"https://quillmere.com/"});
    // A refused check still runs the command, with an empty grant list, so the command's own scope
    // check produces the refusal text that the tests compare.
    EXPECT_TRUE(grants) << grants.error();
    // Looks the command up by name; a name that is not registered gives the "no command" error
    // instead of a result.
    for (const auto& command : s.commands) {
      if (command.name != name) continue;
      // Each call gets a fresh ResourceTable, so nothing carries over from one call to the next.
      bridge::CommandContext context(bridge::Caller{"main", "main"},
                                     bridge::Args(name, std::move(args)),
                                     grants ? *grants : std::vector<access::CommandGrant>{},
                                     &*policy_, std::make_shared<bridge::ResourceTable>(), nullptr);
      return command.run(context);
    }
    return std::unexpected("no command " + name);
  }

  RecordingOpener opener_;
  RecordingRevealer revealer_;
  std::vector<std::pair<std::string, std::string>> told_;  // notices: window, text
  // Built once per test from the shipped policy for the app's origin; a build failure is reported
  // through EXPECT_TRUE.
  std::optional<access::AccessPolicy> policy_ = [] {
    auto p = config::build_policy("https://quillmere.com");
    EXPECT_TRUE(p) << p.error();
    return p ? std::optional(std::move(*p)) : std::nullopt;
  }();
};

// Compares the init script with the link-click script file byte for byte and requires it to run in
// the top-level frame only.
TEST_F(OpenerServiceTest, RegistersTheLinkClickScriptTheSetupHookAndThreeWorkerCommands) {
  const auto s = service();
  EXPECT_EQ(s.name, "opener");
  EXPECT_FALSE(s.navigation_hook);
  ASSERT_TRUE(s.init_script);
  std::ifstream file(QM_LINK_CLICK_JS);
  std::stringstream js;
  js << file.rdbuf();
  EXPECT_EQ(s.init_script->source, js.str());
  EXPECT_TRUE(s.init_script->top_level_only);
  std::vector<std::string> names;
  for (const auto& c : s.commands) {
    names.push_back(c.name);
    EXPECT_EQ(c.runs, bridge::Command::Runs::Worker) << c.name;
  }
  // The order is checked because the OpenPath test reaches open_path as commands[1].
  EXPECT_EQ(names, (std::vector<std::string>{"open_url", "open_path", "reveal_item_in_dir"}));

  // Setup checks the settings: none, or a boolean requireLiteralLeadingDot, passes; a string fails
  // with a type error.
  ASSERT_TRUE(s.setup);
  EXPECT_TRUE(s.setup());
  EXPECT_TRUE(service({{"requireLiteralLeadingDot", true}}).setup());
  auto bad = service({{"requireLiteralLeadingDot", "yes"}}).setup();
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid type: string \"yes\", expected a boolean");
}

TEST_F(OpenerServiceTest, OpenUrlChecksTheShippedScopeBeforeOpening) {
  const auto s = service();
  struct Row {
    json args;
    bridge::CommandResult result;
  };
  // The space in the first URL is kept, so the opener gets the URL unchanged; a null "with" counts
  // as no program; a named program is refused even for an allowed URL; bad args fail at parsing
  // and the error names the key.
  const Row rows[] = {
      {{{"url", "https://example.com/a b"}}, nullptr},
      {{{"url", "mailto:"}, {"with", nullptr}}, nullptr},
      {{{"url", "https://example.com/"}, {"with", "firefox"}},
       std::unexpected("Not allowed to open url https://example.com/ with firefox")},
      {{{"url", "file:///etc/passwd"}},
       std::unexpected("Not allowed to open url file:///etc/passwd")},
      {json::object(),
       std::unexpected("invalid args `url` for command `open_url`: command open_url missing "
                       "required key url")},
      {{{"url", "https://example.com/"}, {"with", 1}},
       std::unexpected("invalid args `with` for command `open_url`: invalid type: integer `1`, "
                       "expected a string")},
  };
  for (const Row& row : rows) EXPECT_EQ(call(s, "open_url", row.args), row.result) << row.args;
  // Only the two allowed rows reached the opener, both through open_address and with no program.
  EXPECT_EQ(opener_.opened, (std::vector<Opened>{{"https://example.com/a b", std::nullopt, true},
                                                 {"mailto:", std::nullopt, true}}));

  // Refusals by scope or by argument parsing notify no one; only the OS failure below does.
  EXPECT_TRUE(told_.empty());

  // A refused open also tells the calling window: the link-click script never reads the answer.
  opener_.fail = true;
  EXPECT_EQ(call(s, "open_url", {{"url", "tel:+1"}}),
            bridge::CommandResult(std::unexpected("Operation not supported (os error 95)")));
  // The notice goes to the caller's label "main" and names the URL's scheme, here "tel:".
  EXPECT_EQ(told_, (std::vector<std::pair<std::string, std::string>>{
                       {"main",
                        "The app for tel: links could not be started: Operation not "
                        "supported (os error 95)"}}));
}

TEST_F(OpenerServiceTest, OpenPathHasNoShippedEntriesAndRevealChecksNone) {
  const auto s = service();
  // open_path is not granted by the shipped policy; asked directly, its scope has no path entry.
  auto policy_grants = policy_->check_access("plugin:opener|open_path", "main", "main",
                                             access::RemoteOrigin{"https://quillmere.com/"});
  // With no grant from the policy, the command is run directly, with an empty caller and no
  // grants.
  EXPECT_FALSE(policy_grants);
  const auto* command = &s.commands[1];
  bridge::CommandContext context({}, bridge::Args("open_path", {{"path", "/tmp"}}), {}, &*policy_,
                                 std::make_shared<bridge::ResourceTable>(), nullptr);
  EXPECT_EQ(command->run(context),
            bridge::CommandResult(std::unexpected("Not allowed to open path /tmp")));
  EXPECT_TRUE(opener_.opened.empty());

  // An empty list succeeds without calling show_items: the folder list checked below holds only
  // the one entry that "/tmp" gives.
  EXPECT_EQ(call(s, "reveal_item_in_dir", {{"paths", json::array()}}),
            bridge::CommandResult(nullptr));
  EXPECT_EQ(call(s, "reveal_item_in_dir", {{"paths", {"/tmp"}}}), bridge::CommandResult(nullptr));
  // "/tmp" is shown through its parent folder "/".
  EXPECT_EQ(revealer_.folders, std::vector<std::string>{"/"});
  // paths must be an array; a single string is refused at argument parsing.
  EXPECT_EQ(call(s, "reveal_item_in_dir", {{"paths", "/tmp"}}),
            bridge::CommandResult(std::unexpected(
                "invalid args `paths` for command `reveal_item_in_dir`: invalid type: string "
                "\"/tmp\", expected a sequence")));
}

}  // namespace
}  // namespace qm::opener
