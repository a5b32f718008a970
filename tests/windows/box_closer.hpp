#pragma once
// Closes the message boxes the test process shows, as a user would: with fMask 0 the shell
// reports a failure in a box before it returns.
#include <windows.h>

#include <atomic>
#include <string_view>
#include <thread>

namespace qm::windows_test {

// Closes the message boxes this process shows, as a user would, until stopped.
class BoxCloser {
 public:
  BoxCloser()
      : thread_([this] {
          while (!stop_) {
            EnumWindows(&BoxCloser::close_if_box, reinterpret_cast<LPARAM>(this));
            Sleep(100);
          }
        }) {}
  ~BoxCloser() {
    stop_ = true;
    thread_.join();
  }
  bool closed_one() const { return closed_; }

 private:
  static BOOL CALLBACK close_if_box(HWND window, LPARAM self) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t class_name[16] = {};
    GetClassNameW(window, class_name, 16);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
        std::wstring_view(class_name) == L"#32770") {
      PostMessageW(window, WM_COMMAND, IDOK, 0);
      reinterpret_cast<BoxCloser*>(self)->closed_ = true;
    }
    return TRUE;
  }

  std::atomic<bool> stop_ = false;
  std::atomic<bool> closed_ = false;
  std::thread thread_;
};

}  // namespace qm::windows_test
