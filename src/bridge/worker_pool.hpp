#pragma once
// Worker threads for commands that must not hold up the window thread.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm::bridge {

class WorkerPool {
 public:
  // Starts `threads` workers; while every worker is busy, a new task gets a further one, up to
  // `max_threads` (never fewer than `threads`), and beyond that waits for a free one. At most
  // `max_queued` tasks wait (0: no limit).
  explicit WorkerPool(unsigned threads, unsigned max_threads = 0, std::size_t max_queued = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False, and the task dropped, when `max_queued` tasks already wait.
  [[nodiscard]] bool post(std::function<void()> task);

 private:
  void work(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any cv_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::jthread> threads_;
  unsigned max_threads_;
  std::size_t max_queued_;
  unsigned idle_ = 0;  // workers waiting for a task
};

}  // namespace qm::bridge
