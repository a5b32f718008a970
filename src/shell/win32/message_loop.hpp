#pragma once
// The window thread's message loop. Requests from other threads (exit, tasks) go to a
// message-only window of the loop rather than to the thread: a modal loop (a dialog, the
// user moving a window) drops thread messages, but still dispatches window messages.
#include <windows.h>

#include <atomic>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <string>

#include "shell/window_thread_calls.hpp"

namespace qm::shell::win32 {

class MessageLoop {
 public:
  // Constructed on the thread that will run the loop.
  MessageLoop() = default;
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Makes the loop's message-only window; the loop cannot run without it.
  std::expected<void, std::string> open();

  // After open(): GetMessageW, TranslateMessage, DispatchMessageW until WM_QUIT; on_ready runs from
  // the first posted message. Returns the requested exit code, or WM_QUIT's (0 when the last window
  // closed). Tasks still queued then are dropped, never run.
  int run(std::function<void()> on_ready);

  // Ends the loop with code; false when no loop runs (not yet, or any more).
  bool post_exit(int code);
  // Runs task on the window thread later; false (task dropped) when no loop runs. A task's
  // exception ends at the loop: it is written to standard error.
  bool post(std::function<void()> task);
  // Runs task on the window thread and returns when it has run; false when no loop runs to
  // take it. Directly when called on the window thread.
  bool run_on_window_thread(const std::function<void()>& task);
  bool on_window_thread() const { return calls_.on_window_thread(); }
  // Offered each message before it is translated; true when it was handled (an accelerator).
  void set_message_filter(std::function<bool(MSG&)> filter) { filter_ = std::move(filter); }

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void run_next_task();

  WindowThreadCalls calls_;
  std::atomic<HWND> window_{nullptr};  // the message-only window
  std::mutex mutex_;                   // guards running_ and tasks_
  bool running_ = false;
  std::deque<std::function<void()>> tasks_;  // one task message posted for each
  std::function<bool(MSG&)> filter_;
};

}  // namespace qm::shell::win32
