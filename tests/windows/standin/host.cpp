#include "host.hpp"

#include <string>

#include "com.hpp"

namespace qm::standin {

namespace {

constexpr UINT kTask = WM_APP + 1;
constexpr UINT_PTR kPollTimer = 1;

std::wstring environment(const wchar_t* name) {
  // 32768 characters is the largest an environment variable value can be, so a single read is
  // enough.
  wchar_t value[32768];
  const DWORD n = GetEnvironmentVariableW(name, value, 32768);
  // 0 means the variable is unset or empty, and a result of 32768 or more is the size the buffer
  // would need, so both cases give an empty string.
  return n > 0 && n < 32768 ? std::wstring(value, n) : std::wstring();
}

std::string read_all(const std::wstring& path) {
  // The wide share modes let the test go on appending to the file, or delete it, while this reads
  // it; a file that cannot be opened reads as empty.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

}  // namespace

Host& Host::get() {
  // Deliberately never deleted, so the window's user-data pointer can never point at a destroyed
  // Host.
  static Host* host = new Host();  // lives as long as the pinned module
  return *host;
}

Host::Host() : folder_(environment(L"QM_STANDIN_DIR")) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QmStandInRuntime";
  RegisterClassW(&wc);
  // A message-only window: its messages are dispatched by modal loops too, unlike thread ones.
  window_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            wc.hInstance, nullptr);
  // window_proc finds the Host through this pointer; it is null for any messages sent while the
  // window was being created.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (!folder_.empty()) SetTimer(window_, kPollTimer, 50, nullptr);
}

void Host::log(Json entry) {
  if (folder_.empty()) return;
  // The replace handler swaps invalid UTF-8 for replacement characters instead of throwing.
  const std::string line = entry.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  const std::wstring path = folder_ + L"\\log.jsonl";
  // Opened again for every entry with append access, so each line goes to the end even while the
  // test reads the file.
  const HANDLE file =
      CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

void Host::post(std::function<void()> task) {
  PostMessageW(window_, kTask, 0,
               reinterpret_cast<LPARAM>(new std::function<void()>(std::move(task))));
}

void Host::step(std::function<void()> task) {
  steps_.push_back(std::move(task));
  // step_posted_ keeps at most one run message pending, so steps run one per message and in order.
  if (!step_posted_ && paused_ == 0) {
    step_posted_ = true;
    post([this] { run_next_step(); });
  }
}

void Host::next(std::vector<std::function<void()>> tasks) {
  // Pushing in reverse keeps the given order in front of the queue: [a, b] added to [c] gives [a,
  // b, c].
  for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) steps_.push_front(std::move(*it));
  if (!step_posted_ && paused_ == 0 && !steps_.empty()) {
    step_posted_ = true;
    post([this] { run_next_step(); });
  }
}

void Host::resume() {
  if (paused_ > 0) --paused_;
  if (paused_ == 0 && !step_posted_ && !steps_.empty()) {
    step_posted_ = true;
    post([this] { run_next_step(); });
  }
}

void Host::run_next_step() {
  // Cleared before the task runs, so a step() called from inside the task posts the next run
  // itself, and the check below then does not post a second one.
  step_posted_ = false;
  if (paused_ > 0 || steps_.empty()) return;
  auto task = std::move(steps_.front());
  steps_.pop_front();
  task();
  if (!step_posted_ && paused_ == 0 && !steps_.empty()) {
    step_posted_ = true;
    post([this] { run_next_step(); });
  }
}

void Host::poll_commands() {
  const std::string bytes = read_all(folder_ + L"\\commands.jsonl");
  // The whole file is read again on each tick; commands_read_ skips the bytes that were already
  // turned into steps.
  while (commands_read_ < bytes.size()) {
    const std::size_t end = bytes.find('\n', commands_read_);
    if (end == std::string::npos) break;  // a line still being written
    const std::string line = bytes.substr(commands_read_, end - commands_read_);
    commands_read_ = end + 1;
    // With exceptions off, a malformed line yields a discarded value instead of throwing, and it
    // is logged and skipped.
    const Json command = Json::parse(line, nullptr, false);
    if (command.is_discarded() || !command.is_object()) {
      log({{"event", "bad_command"}, {"line", line}});
      continue;
    }
    // Each command is one engine step, after the ones already queued.
    step([this, command] {
      if (command_) command_(command);
    });
  }
}

LRESULT CALLBACK Host::window_proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  auto* host = reinterpret_cast<Host*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == kTask) {
    // The function object was allocated by post and is deleted here once it has run.
    auto* task = reinterpret_cast<std::function<void()>*>(lp);
    (*task)();
    delete task;
    return 0;
  }
  // Only the poll timer needs the Host; tasks run even before the user-data pointer is set.
  if (message == WM_TIMER && wp == kPollTimer && host) {
    host->poll_commands();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wp, lp);
}

}  // namespace qm::standin
