// The process commands and the exit sequence, against a host that records what it was asked.
#include <gtest/gtest.h>

#include "process/process_service.hpp"

namespace qm::process {
namespace {

using nlohmann::json;

// Records every host call as a string in order; post_exit fails while loop_running is false and
// relaunch fails while can_relaunch is false, with the messages the expectations below quote.
class RecordingHost final : public ProcessHost {
 public:
  std::expected<void, std::string> post_exit(int code) override {
    calls.push_back("post_exit " + std::to_string(code));
    if (!loop_running) return std::unexpected("the event loop is not running");
    return {};
  }
  void pre_exit_cleanup() override { calls.push_back("clean-up"); }
  std::expected<void, std::string> relaunch() override {
    calls.push_back("relaunch");
    if (!can_relaunch) return std::unexpected("No such file or directory (os error 2)");
    return {};
  }
  void log(std::string_view line) override { calls.push_back("log " + std::string(line)); }
  void end_process(int code) override { calls.push_back("end " + std::to_string(code)); }

  std::vector<std::string> calls;
  bool loop_running = true;
  bool can_relaunch = true;
};

struct Fixture {
  RecordingHost host;
  // Members are built in declaration order, so host exists before the lifecycle takes it, and the
  // lifecycle exists before process_service receives it.
  std::shared_ptr<ProcessLifecycle> lifecycle = std::make_shared<ProcessLifecycle>(host);
  shell::ServiceRegistration service = process_service(lifecycle);

  // Runs the named command with a fresh context around the given arguments; an unknown name comes
  // back as an error result instead of running anything.
  bridge::CommandResult call(const std::string& name, json args) {
    for (const auto& command : service.commands) {
      if (command.name != name) continue;
      bridge::CommandContext context({}, bridge::Args(name, std::move(args)), {}, nullptr,
                                     std::make_shared<bridge::ResourceTable>(), nullptr);
      return command.run(context);
    }
    return std::unexpected("no command " + name);
  }
};

TEST(ProcessService, RegistersExitAndRestartOnTheWindowThread) {
  Fixture f;
  EXPECT_EQ(f.service.name, "process");
  EXPECT_FALSE(f.service.navigation_hook);
  EXPECT_FALSE(f.service.init_script);
  EXPECT_FALSE(f.service.setup);
  ASSERT_EQ(f.service.commands.size(), 2u);
  EXPECT_EQ(f.service.commands[0].name, "exit");
  EXPECT_EQ(f.service.commands[1].name, "restart");
  for (const auto& c : f.service.commands) EXPECT_EQ(c.runs, bridge::Command::Runs::MainThread);
}

// Arguments are checked before the host is touched: a missing, out-of-range or non-integer code
// returns its error text and leaves the call list empty. The i32 bound is exact, 2147483647 is
// posted and 2147483648 refused, and no exit sets the restart flag.
TEST(ProcessService, ExitPostsTheCodeOrIsRefusedBeforeAnythingHappens) {
  struct Row {
    json args;
    bridge::CommandResult result;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {{{"code", 3}}, nullptr, {"post_exit 3"}},
      {{{"code", 0}}, nullptr, {"post_exit 0"}},
      {{{"code", -1}}, nullptr, {"post_exit -1"}},
      {{{"code", 2147483647}}, nullptr, {"post_exit 2147483647"}},
      {json::object(),
       std::unexpected("invalid args `code` for command `exit`: command exit missing required key "
                       "code"),
       {}},
      {{{"code", 2147483648LL}},
       std::unexpected("invalid args `code` for command `exit`: invalid value: integer "
                       "`2147483648`, expected i32"),
       {}},
      {{{"code", "3"}},
       std::unexpected("invalid args `code` for command `exit`: invalid type: string \"3\", "
                       "expected i32"),
       {}},
  };
  for (const Row& row : rows) {
    Fixture f;
    EXPECT_EQ(f.call("exit", row.args), row.result) << row.args;
    EXPECT_EQ(f.host.calls, row.calls) << row.args;
    EXPECT_FALSE(f.lifecycle->restart_requested());
  }
}

// Restart ignores its arguments, sets the flag, then posts 2147483647 as the exit code.
TEST(ProcessService, RestartSetsTheFlagAndPostsTheRestartCode) {
  Fixture f;
  EXPECT_EQ(f.call("restart", {{"ignored", true}}), bridge::CommandResult(nullptr));
  EXPECT_TRUE(f.lifecycle->restart_requested());
  EXPECT_EQ(f.host.calls, std::vector<std::string>{"post_exit 2147483647"});
}

// When post_exit fails, the command finishes the process itself. An exit logs the failure, cleans
// up and ends with its own code; a restart does not log it, relaunches after clean-up and ends
// with 0.
TEST(ProcessService, WithoutARunningLoopTheCommandEndsTheProcessItself) {
  Fixture exit;
  exit.host.loop_running = false;
  exit.call("exit", {{"code", 7}});
  EXPECT_EQ(exit.host.calls, (std::vector<std::string>{
                                 "post_exit 7", "log failed to exit: the event loop is not running",
                                 "clean-up", "end 7"}));

  Fixture restart;
  restart.host.loop_running = false;
  restart.call("restart", json::object());
  EXPECT_EQ(restart.host.calls,
            (std::vector<std::string>{"post_exit 2147483647", "clean-up", "relaunch", "end 0"}));
}

// finish cleans up first in every row. A requested restart replaces the given code: relaunch runs
// and the process ends with 0, and a failed relaunch is logged but still ends with 0.
TEST(ProcessLifecycle, TheExitSequenceCleansUpThenRelaunchesOrEndsWithTheCode) {
  struct Row {
    bool restart;
    bool can_relaunch;
    int code;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {false, true, 3, {"clean-up", "end 3"}},
      {false, true, 0, {"clean-up", "end 0"}},
      {true, true, kRestartCode, {"clean-up", "relaunch", "end 0"}},
      // A restart flagged earlier wins over a later exit's code.
      {true, true, 5, {"clean-up", "relaunch", "end 0"}},
      {true,
       false,
       kRestartCode,
       {"clean-up", "relaunch", "log failed to restart app: No such file or directory (os error 2)",
        "end 0"}},
  };
  for (const Row& row : rows) {
    RecordingHost host;
    host.can_relaunch = row.can_relaunch;
    ProcessLifecycle lifecycle(host);
    if (row.restart) lifecycle.request_restart();
    lifecycle.finish(row.code);
    EXPECT_EQ(host.calls, row.calls) << row.code;
  }
}

}  // namespace
}  // namespace qm::process
