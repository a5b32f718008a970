/*
 * Runs the window thread's message loop and lets other threads queue tasks onto it. post appends a
 * task under the mutex and posts kTaskMessage to a hidden message-only window, whose procedure
 * runs the oldest task. post_exit posts kExitMessage, which becomes WM_QUIT. open must create that
 * window before run, and tasks are accepted only while running_ is set. Tasks still queued when
 * the loop ends are dropped unrun.
 */
#include "shell/win32/message_loop.hpp"

#include "platform/windows/win32/system_error.hpp"

namespace qm::shell::win32 {

namespace {

constexpr wchar_t kClassName[] = L"QuillmereMessageLoop";
constexpr UINT kTaskMessage = WM_APP + 1;  // runs the oldest queued task
constexpr UINT kExitMessage = WM_APP + 2;  // wParam: the exit code

HINSTANCE this_module() {
  return GetModuleHandleW(nullptr);
}

}  // namespace

LRESULT CALLBACK MessageLoop::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE:
      // The pointer passed to CreateWindowExW arrives in lpCreateParams and is kept in the
      // window's user data. Until it is set, the lookup below gets null and no task runs.
      SetWindowLongPtrW(
          hwnd, GWLP_USERDATA,
          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
      return DefWindowProcW(hwnd, msg, wp, lp);
    case kTaskMessage:
      if (auto* loop = reinterpret_cast<MessageLoop*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
        // post posts exactly one message per queued task, so N posts run N tasks in queue order.
        loop->run_next_task();
      }
      return 0;
    case kExitMessage:
      PostQuitMessage(static_cast<int>(wp));
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

void MessageLoop::run_next_task() {
  std::function<void()> task;
  {
    const std::lock_guard lock(mutex_);
    // The task is taken out under the lock and run outside it, so a task may call post without
    // deadlocking.
    if (tasks_.empty()) return;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  run_at_loop_edge(task);
}

std::expected<void, std::string> MessageLoop::open() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = this_module();
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);  // fails harmlessly when an earlier loop registered it
  // HWND_MESSAGE makes a message-only window, which is never shown and only receives posted and
  // sent messages.
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, this_module(),
                            this);
  if (!window_) {
    return std::unexpected("cannot create the event loop: " +
                           platform::windows::last_io_error().display());
  }
  return {};
}

int MessageLoop::run(std::function<void()> on_ready) {
  {
    const std::lock_guard lock(mutex_);
    running_ = true;
  }
  calls_.open();
  // on_ready is queued only after running_ is set, so post accepts it and it runs as the loop's
  // first task.
  post(std::move(on_ready));

  MSG msg;
  int code = 0;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // 0 means WM_QUIT, whose wParam carries the code given to post_exit. -1 is a GetMessageW error
    // and leaves the code at 0.
    if (got == 0) {
      code = static_cast<int>(msg.wParam);
      break;
    }
    if (got == -1) break;
    // The filter sees each message first; true means it was handled and the message is neither
    // translated nor dispatched.
    if (filter_ && filter_(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // From here no task is queued any more; those queued are freed unrun and their waiters woken.
  std::deque<std::function<void()>> dropped;
  {
    const std::lock_guard lock(mutex_);
    running_ = false;
    // Taken under the lock with running_ cleared, so any later post returns false instead of
    // queueing.
    dropped.swap(tasks_);
  }
  calls_.close();
  // The dropped tasks are destroyed outside the lock, after calls_ is closed.
  dropped.clear();
  DestroyWindow(window_.exchange(nullptr));
  return code;
}

bool MessageLoop::post_exit(int code) {
  const std::lock_guard lock(mutex_);
  // Refused once the loop has stopped. Otherwise the result is whether the message was posted.
  return running_ && PostMessageW(window_, kExitMessage, static_cast<WPARAM>(code), 0);
}

bool MessageLoop::post(std::function<void()> task) {
  const std::lock_guard lock(mutex_);
  if (!running_) return false;
  tasks_.push_back(std::move(task));
  // If the message cannot be posted the task is removed, so the queue never holds a task that has
  // no message.
  if (!PostMessageW(window_, kTaskMessage, 0, 0)) {
    tasks_.pop_back();
    return false;
  }
  return true;
}

bool MessageLoop::run_on_window_thread(const std::function<void()>& task) {
  // Passes calls_ the task along with post as its way of queueing work on the loop.
  return calls_.run(task, [this](std::function<void()> t) { return post(std::move(t)); });
}

}  // namespace qm::shell::win32
