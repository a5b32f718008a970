#include "bridge/worker_pool.hpp"

#include <algorithm>
#include <system_error>

namespace qm::bridge {

WorkerPool::WorkerPool(unsigned threads, unsigned max_threads, std::size_t max_queued)
    : max_threads_(std::max(threads, max_threads)), max_queued_(max_queued) {
  std::lock_guard lock(mutex_);
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this](std::stop_token stop) { work(stop); });
  }
}

WorkerPool::~WorkerPool() {
  for (auto& t : threads_) t.request_stop();
  cv_.notify_all();
}

bool WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (max_queued_ && tasks_.size() >= max_queued_) return false;
    tasks_.push_back(std::move(task));
    // Each queued task that no idle worker will take gets a worker of its own while the cap
    // allows: a task that waits long on a server then holds up only tasks beyond the cap.
    if (tasks_.size() > idle_ && threads_.size() < max_threads_) {
      try {
        threads_.emplace_back([this](std::stop_token stop) { work(stop); });
      } catch (const std::system_error&) {
        // No thread to be had: the task waits for a worker that has one.
      }
    }
  }
  cv_.notify_one();
  return true;
}

void WorkerPool::work(std::stop_token stop) {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      const bool got = cv_.wait(lock, stop, [this] { return !tasks_.empty(); });
      --idle_;
      if (!got) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace qm::bridge
