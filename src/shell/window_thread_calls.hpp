#pragma once
// Calls into the window thread that wait for their task: the one waiting primitive of every
// backend. A waiter wakes when its task has run, or when the loop ends before taking it.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qm::shell {

// Runs a task at the loop's edge: its exception ends here, written to standard error, and never
// unwinds through the system's dispatcher.
void run_at_loop_edge(const std::function<void()>& task);

class WindowThreadCalls {
 public:
  // Hands a task to the window thread's loop; false when the loop did not take it.
  using Post = std::function<bool(std::function<void()>)>;

  // Made on the window thread.
  WindowThreadCalls();

  bool on_window_thread() const { return std::this_thread::get_id() == window_thread_; }

  // The loop runs: calls are taken from now on.
  void open();
  // The loop has ended: waiters whose task has not started are woken (their task never runs),
  // and later calls are refused.
  void close();

  // Runs task on the window thread and returns when it has run: directly when called there,
  // else through post. False (task not run) when no loop runs to take it.
  bool run(const std::function<void()>& task, const Post& post);

 private:
  struct Call;
  struct Shared;

  std::thread::id window_thread_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace qm::shell
