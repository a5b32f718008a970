// Calls into the window thread from other threads: the task runs there, the caller waits for
// it, and a loop that ends before taking a task wakes its caller instead of leaving it waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <thread>

#include "shell/window_thread_calls.hpp"

namespace qm::shell {
namespace {

// The test's own thread as the window thread, with a queue it takes tasks from.
class Loop {
 public:
  bool post(std::function<void()> task) {
    const std::lock_guard lock(mutex_);
    if (refuse_) return false;
    tasks_.push_back(std::move(task));
    changed_.notify_all();
    return true;
  }
  // Waits for the next posted task and hands it out.
  std::function<void()> take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !tasks_.empty(); });
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
  }
  void refuse() { refuse_ = true; }
  WindowThreadCalls::Post poster() {
    return [this](std::function<void()> t) { return post(std::move(t)); };
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool refuse_ = false;
};

TEST(WindowThreadCalls, TaskRunsOnTheWindowThreadAndTheCallerWaitsForIt) {
  WindowThreadCalls calls;
  Loop loop;
  calls.open();
  const auto window_thread = std::this_thread::get_id();

  // On the window thread itself: at once, nothing posted.
  bool ran_here = false;
  EXPECT_TRUE(calls.run([&] { ran_here = true; },
                        [](auto) {
                          ADD_FAILURE() << "posted";
                          return false;
                        }));
  EXPECT_TRUE(ran_here);

  std::thread::id ran_on;
  std::atomic<bool> returned = false;
  std::thread caller([&] {
    EXPECT_TRUE(calls.run([&] { ran_on = std::this_thread::get_id(); }, loop.poster()));
    returned = true;
  });
  auto task = loop.take();
  EXPECT_FALSE(returned) << "the caller waits until its task has run";
  task();
  caller.join();
  EXPECT_EQ(ran_on, window_thread);

  // A task that throws still wakes its caller; the exception ends at the loop's edge.
  std::thread thrower([&] {
    EXPECT_TRUE(calls.run([] { throw std::runtime_error("task broke"); }, loop.poster()));
  });
  testing::internal::CaptureStderr();
  run_at_loop_edge(loop.take());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[Corvane Desktop] a window-thread task failed: task broke\n");
  thrower.join();
}

TEST(WindowThreadCalls, WithoutALoopToTakeItTheTaskNeverRunsAndTheCallerIsWoken) {
  WindowThreadCalls calls;
  Loop loop;
  std::atomic<int> ran = 0;
  const auto count = [&] { ++ran; };
  const auto call_from_another_thread = [&] {
    bool answer = true;
    std::thread([&] { answer = calls.run(count, loop.poster()); }).join();
    return answer;
  };

  EXPECT_FALSE(call_from_another_thread()) << "before the loop runs";

  calls.open();
  std::thread queued([&] { EXPECT_FALSE(calls.run(count, loop.poster())); });
  auto left_in_queue = loop.take();
  calls.close();  // the loop ends with the task still queued
  queued.join();
  left_in_queue();  // a loop that runs it late does nothing
  EXPECT_FALSE(call_from_another_thread()) << "after the loop ended";

  WindowThreadCalls refused_calls;
  refused_calls.open();
  loop.refuse();
  bool answer = true;
  std::thread([&] { answer = refused_calls.run(count, loop.poster()); }).join();
  EXPECT_FALSE(answer) << "a loop that refuses the task";
  EXPECT_EQ(ran.load(), 0);
}

}  // namespace
}  // namespace qm::shell
