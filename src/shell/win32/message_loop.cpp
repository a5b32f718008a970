#include "shell/win32/message_loop.hpp"

#include <chrono>
#include <future>
#include <memory>

#include "platform/windows/win32/system_error.hpp"

namespace qm::shell::win32 {

namespace {

constexpr wchar_t kClassName[] = L"QuillmereMessageLoop";
constexpr UINT kTaskMessage = WM_APP + 1;  // lParam: a std::function<void()>* to run and free
constexpr UINT kExitMessage = WM_APP + 2;  // wParam: the exit code

HINSTANCE this_module() {
  return GetModuleHandleW(nullptr);
}

}  // namespace

MessageLoop::MessageLoop() : thread_(GetCurrentThreadId()) {}

LRESULT CALLBACK MessageLoop::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kTaskMessage: {
      std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lp));
      (*task)();
      return 0;
    }
    case kExitMessage:
      PostQuitMessage(static_cast<int>(wp));
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

std::expected<void, std::string> MessageLoop::open() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = this_module();
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);  // fails harmlessly when an earlier loop registered it
  window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, this_module(),
                            nullptr);
  if (!window_) {
    return std::unexpected("cannot create the event loop: " +
                           platform::windows::last_io_error().display());
  }
  return {};
}

int MessageLoop::run(std::function<void()> on_ready) {
  running_ = true;
  post(std::move(on_ready));

  MSG msg;
  int code = 0;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      code = static_cast<int>(msg.wParam);
      break;
    }
    if (got == -1) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  running_ = false;
  // Tasks still queued are dropped with the window; their waiters see the loop gone.
  MSG left;
  while (PeekMessageW(&left, window_, kTaskMessage, kTaskMessage, PM_REMOVE)) {
    delete reinterpret_cast<std::function<void()>*>(left.lParam);
  }
  DestroyWindow(window_.exchange(nullptr));
  return code;
}

bool MessageLoop::post_exit(int code) {
  return running_ && PostMessageW(window_, kExitMessage, static_cast<WPARAM>(code), 0);
}

bool MessageLoop::post(std::function<void()> task) {
  if (!running_) return false;
  auto* boxed = new std::function<void()>(std::move(task));
  if (!PostMessageW(window_, kTaskMessage, 0, reinterpret_cast<LPARAM>(boxed))) {
    delete boxed;
    return false;
  }
  return true;
}

bool MessageLoop::run_on_window_thread(const std::function<void()>& task) {
  if (on_window_thread()) {
    task();
    return true;
  }
  auto finished = std::make_shared<std::promise<void>>();
  std::future<void> done = finished->get_future();
  if (!post([task, finished] {
        task();
        finished->set_value();
      })) {
    return false;
  }
  // A loop that ends before taking the job never runs it: stop waiting then.
  while (done.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout) {
    if (!running_) return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
  return true;
}

}  // namespace qm::shell::win32
