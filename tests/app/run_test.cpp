// Start-up of the shell: the context thread and every fatal path of run().
#include <pthread.h>

#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/context_thread.hpp"
#include "app/run.hpp"
#include "config/constants.hpp"

namespace qm::app {
namespace {

// Filled from inside the context-building callback, so it describes the thread that
// construct_context starts, not the test's thread.
struct ThreadFacts {
  std::size_t stack_size = 0;
  std::string os_name;
};

TEST(ContextThread, HasAnEightMebibyteStackAndItsName) {
  ThreadFacts facts;
  // The callback reads pthread_self and gettid, so the facts come from whichever thread runs it.
  auto ctx = construct_context([&]() -> std::expected<config::ShellContext, std::string> {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &facts.stack_size);
    pthread_attr_destroy(&attr);
    // Linux exposes each thread's kernel name at /proc/self/task/<tid>/comm.
    std::ifstream comm("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/comm");
    std::getline(comm, facts.os_name);
    return config::build_shell_context();
  });
  ASSERT_TRUE(ctx.has_value()) << ctx.error();
  EXPECT_EQ(facts.stack_size, 8u * 1024 * 1024);
  EXPECT_EQ(kContextThreadName, "generated velmar context creation");
  EXPECT_EQ(facts.os_name, "generated velma");  // the kernel keeps 15 bytes of the name
  EXPECT_EQ(ctx->config.identifier, "com.corvane.tamsel.quenlow");
}

// A window shell that fails where a test asks it to.
class FakeShell : public shell::WindowShell {
 public:
  // Chooses the failing step: Build makes build() fail, Window makes every create_window fail, and
  // Nothing lets both succeed.
  enum class FailAt { Nothing, Build, Window };
  explicit FakeShell(FailAt at) : at_(at) {}
  std::expected<void, std::string> build(std::shared_ptr<shell::ServiceRegistry>,
                                         std::shared_ptr<const config::ShellContext>) override {
    if (at_ == FailAt::Build) return std::unexpected("no event loop");
    return {};
  }
  void set_builtin_handler(shell::BuiltinHandler) override {}
  std::expected<void, std::string> create_window(const config::WindowSettings& w) override {
    if (at_ == FailAt::Window) return std::unexpected("webview for " + w.label + " failed");
    return {};
  }
  // Returns 0 after on_ready, which is why a run with no failure ends with exit code 0.
  int run(std::function<void()> on_ready) override {
    on_ready();
    return 0;
  }
  void request_exit(int) override {}
  // Its loop is the caller's: on_ready runs at once.
  bool run_on_window_thread(const std::function<void()>& task) override {
    task();
    return true;
  }

 private:
  FailAt at_;
};

// Only make_shell and build_context are set here; the first death case also replaces spawn.
RunDeps deps(FakeShell::FailAt at) {
  return {.make_shell = [at] { return std::make_unique<FakeShell>(at); },
          .build_context = config::build_shell_context};
}

using ::testing::ExitedWithCode;

TEST(RunDeathTest, EveryFatalPathEndsWithStatus101AndItsText) {
  // The threadsafe style re-executes the test binary for each death check instead of only forking,
  // which matters because run() starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");

  auto no_thread = deps(FakeShell::FailAt::Nothing);
  // Returning EAGAIN makes thread creation fail. The expected text holds strerror's wording and
  // the Linux errno value 11.
  no_thread.spawn = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
    return EAGAIN;
  };
  EXPECT_EXIT(run(no_thread), ExitedWithCode(101),
              "unable to create thread with 8MiB stack: Resource temporarily unavailable \\(os "
              "error 11\\)");

  // A thrown exception gets only the generic creation text; an error value (the next case) has its
  // text appended after a colon.
  auto throwing = deps(FakeShell::FailAt::Nothing);
  throwing.build_context = []() -> std::expected<config::ShellContext, std::string> {
    throw std::runtime_error("boom");
  };
  EXPECT_EXIT(run(throwing), ExitedWithCode(101),
              "the generated velmar context failed during creation");

  auto bad_constant = deps(FakeShell::FailAt::Nothing);
  bad_constant.build_context = []() -> std::expected<config::ShellContext, std::string> {
    return std::unexpected("invalid version");
  };
  EXPECT_EXIT(run(bad_constant), ExitedWithCode(101),
              "the generated velmar context failed during creation: invalid version");

  // Build and window failures get different prefixes. The window error names main, the label of
  // the window run() creates.
  EXPECT_EXIT(run(deps(FakeShell::FailAt::Build)), ExitedWithCode(101),
              "error while running corvane desktop app: no event loop");
  EXPECT_EXIT(run(deps(FakeShell::FailAt::Window)), ExitedWithCode(101),
              "Failed to setup app: webview for main failed");
}

// The empty pattern means only the exit code is checked.
TEST(RunDeathTest, EndsWithTheLoopsExitCode) {
  EXPECT_EXIT(run(deps(FakeShell::FailAt::Nothing)), ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qm::app
