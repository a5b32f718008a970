// Start-up of the shell: the context thread and every fatal path of run().
#include <pthread.h>

#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/context_thread.hpp"
#include "app/process_host.hpp"
#include "app/run.hpp"
#include "config/constants.hpp"

namespace qm::app {
namespace {

struct ThreadFacts {
  std::size_t stack_size = 0;
  std::string os_name;
};

TEST(ContextThread, HasAnEightMebibyteStackAndItsName) {
  ThreadFacts facts;
  auto ctx = construct_context([&]() -> std::expected<config::ShellContext, std::string> {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &facts.stack_size);
    pthread_attr_destroy(&attr);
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

RunDeps deps(FakeShell::FailAt at) {
  return {.make_shell = [at] { return std::make_unique<FakeShell>(at); },
          .build_context = config::build_shell_context};
}

using ::testing::ExitedWithCode;

TEST(RunDeathTest, EveryFatalPathEndsWithStatus101AndItsText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");

  auto no_thread = deps(FakeShell::FailAt::Nothing);
  no_thread.spawn = [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
    return EAGAIN;
  };
  EXPECT_EXIT(run(no_thread), ExitedWithCode(101),
              "unable to create thread with 8MiB stack: Resource temporarily unavailable \\(os "
              "error 11\\)");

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

  EXPECT_EXIT(run(deps(FakeShell::FailAt::Build)), ExitedWithCode(101),
              "error while running corvane desktop app: no event loop");
  EXPECT_EXIT(run(deps(FakeShell::FailAt::Window)), ExitedWithCode(101),
              "Failed to setup app: webview for main failed");
}

TEST(RunDeathTest, EndsWithTheLoopsExitCode) {
  EXPECT_EXIT(run(deps(FakeShell::FailAt::Nothing)), ExitedWithCode(0), "");
}

// A window shell whose window thread is a thread of the test's, taking tasks in turn.
class ThreadedShell : public FakeShell {
 public:
  ThreadedShell()
      : FakeShell(FailAt::Nothing), window_([this](std::stop_token stop) { loop(stop); }) {}
  bool run_on_window_thread(const std::function<void()>& task) override {
    std::promise<void> done;
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back([&] {
        task();
        done.set_value();
      });
    }
    cv_.notify_all();
    done.get_future().wait();
    return true;
  }
  void remove_shared_files() override {
    std::fprintf(stderr, "shared files removed on %s\n",
                 std::this_thread::get_id() == window_.get_id() ? "the window thread" : "another");
  }

 private:
  void loop(std::stop_token stop) {
    for (;;) {
      std::unique_lock lock(mutex_);
      if (!cv_.wait(lock, stop, [this] { return !tasks_.empty(); })) return;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
    }
  }
  std::mutex mutex_;
  std::condition_variable_any cv_;
  std::deque<std::function<void()>> tasks_;
  std::jthread window_;
};

// The installation ends the shell from its worker; the end touches what the window thread uses.
TEST(RunDeathTest, AnEndAskedForOnAWorkerRunsOnTheWindowThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ThreadedShell shell;
        app_process_host().attach(&shell);
        std::thread([] { app_process_host().end_process_on_window_thread(0); }).join();
      },
      ExitedWithCode(0), "shared files removed on the window thread");
}

}  // namespace
}  // namespace qm::app
