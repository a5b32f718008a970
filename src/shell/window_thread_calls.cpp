/*
 * Lets other threads run a task on the window thread and block until it has run or the loop has
 * ended. Every call from another thread gets a Call record in the Shared list, which one mutex
 * guards. The posted lambda moves the call from Waiting to Running to Done. close(), or a post the
 * loop refused, marks a call that has not started as Dropped. The waiter sleeps on the condition
 * variable until its call reaches Done or Dropped. Until open() runs, every call from another
 * thread returns false.
 */
#include "shell/window_thread_calls.hpp"

#include <cstdio>
#include <exception>

#include "config/constants.hpp"

namespace qm::shell {

// The second catch clause covers thrown values that are not std::exception, which carry no message
// to print.
void run_at_loop_edge(const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s a window-thread task failed: %s\n", config::kLogPrefix.data(),
                 e.what());
  } catch (...) {
    std::fprintf(stderr, "%s a window-thread task failed\n", config::kLogPrefix.data());
  }
}

struct WindowThreadCalls::Call {
  enum class State { Waiting, Running, Done, Dropped };
  State state = State::Waiting;
};

struct WindowThreadCalls::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::vector<std::shared_ptr<Call>> waiting;  // calls whose task has not finished
};

// The constructing thread becomes the window thread that on_window_thread compares against.
WindowThreadCalls::WindowThreadCalls()
    : window_thread_(std::this_thread::get_id()), shared_(std::make_shared<Shared>()) {}

void WindowThreadCalls::open() {
  const std::lock_guard lock(shared_->mutex);
  shared_->open = true;
}

void WindowThreadCalls::close() {
  const std::lock_guard lock(shared_->mutex);
  shared_->open = false;
  for (const auto& call : shared_->waiting) {
    // Running calls are left alone: their task is already under way, and their waiter still waits
    // for Done.
    if (call->state == Call::State::Waiting) call->state = Call::State::Dropped;
  }
  shared_->changed.notify_all();
}

bool WindowThreadCalls::run(const std::function<void()>& task, const Post& post) {
  // Posting and then waiting here would block the very thread whose loop must take the task, so
  // the task runs inline.
  if (on_window_thread()) {
    task();
    return true;
  }
  auto call = std::make_shared<Call>();
  {
    const std::lock_guard lock(shared_->mutex);
    if (!shared_->open) return false;
    shared_->waiting.push_back(call);
  }
  // The lambda holds its own shared references to the state and the call, so it stays valid after
  // this frame returns.
  const bool posted = post([shared = shared_, call, task] {
    {
      const std::lock_guard lock(shared->mutex);
      if (call->state != Call::State::Waiting) return;  // its waiter was told the loop ended
      call->state = Call::State::Running;
    }
    // The waiter is woken however the task ends.
    struct Finish {
      Shared& shared;
      Call& call;
      ~Finish() {
        const std::lock_guard lock(shared.mutex);
        call.state = Call::State::Done;
        shared.changed.notify_all();
      }
    } finish{*shared, *call};
    task();
  });

  std::unique_lock lock(shared_->mutex);
  // A refused post leaves the call Waiting, so it is dropped here and the wait below ends at once.
  if (!posted && call->state == Call::State::Waiting) call->state = Call::State::Dropped;
  shared_->changed.wait(lock, [&] {
    return call->state == Call::State::Done || call->state == Call::State::Dropped;
  });
  // The entry is removed on either outcome, so the waiting list holds only unfinished calls.
  std::erase(shared_->waiting, call);
  return call->state == Call::State::Done;
}

}  // namespace qm::shell
