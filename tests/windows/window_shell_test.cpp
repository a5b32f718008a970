// The Win32 window-shell backend against real Win32 (Wine here): the message loop, the main
// window made from its settings, the WebView2 loader's registry lookup, and start-up without a
// usable runtime (the task dialog, exit status 101), driven from outside the started program.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

#include "main_window.hpp"
#include "platform/windows/utf16.hpp"
#include "shell/win32/message_loop.hpp"
#include "shell/win32/window_set.hpp"
#include "test_support.hpp"

namespace qm::windows_test {
namespace {

using namespace qm::shell::win32;
using namespace std::chrono_literals;

// Per-user registry key whose "pv" value the loader reads as the installed runtime's version; the
// start-up tests delete the whole key so that this user has no runtime.
constexpr wchar_t kRuntimeUserKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// A stand-in "pv" value in this prefix's per-user key, removed again at the end of the test.
class StandInRuntime {
 public:
  // Writes version with its terminating NUL, so the byte count is (length + 1) times two bytes;
  // RegSetKeyValueW creates the key when it is missing. An empty version still writes one NUL
  // character, which the loader test counts as uninstalled.
  explicit StandInRuntime(const wchar_t* version) {
    EXPECT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kRuntimeUserKey, L"pv", REG_SZ, version,
                              static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  // Deletes the whole key, not just the value, so no per-user runtime is left behind.
  ~StandInRuntime() { RegDeleteTreeW(HKEY_CURRENT_USER, kRuntimeUserKey); }
};

// Client step that takes any runtime the loader finds, so window creation goes on past the webview
// check.
std::expected<void, std::string> accepts(const RuntimeFound&) {
  return {};
}

// A 16 by 16 icon of four bytes per pixel, 1024 bytes, built once for all the window tests.
const std::array<std::uint8_t, 16 * 16 * 4> kIcon = [] {
  std::array<std::uint8_t, 16 * 16 * 4> rgba{};
  // Stepping by 4 visits each pixel's first byte; setting it and the fourth byte to 0xFF gives
  // full red at full alpha, and the other two bytes stay zero.
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 3] = 0xFF;  // opaque red
  return rgba;
}();

// Before open the loop refuses posts. During run, a worker thread's call is carried to the window
// thread and blocks until it is done, then post_exit(7) ends run with 7. Afterwards both post_exit
// and a cross-thread call are refused rather than run.
TEST(MessageLoop, ReadyThenRequestedExitCodeAndNothingOnceGone) {
  MessageLoop loop;
  EXPECT_FALSE(loop.post_exit(1)) << "no loop runs yet";
  // Passes if the call is refused, or if it ran only because this thread already counts as the
  // window thread.
  EXPECT_FALSE(loop.run_on_window_thread([] {}) && !loop.on_window_thread());
  ASSERT_TRUE(loop.open().has_value());

  // run executes its start callback on this same thread, so this id is the window thread that the
  // worker's task must report.
  const DWORD window_thread = GetCurrentThreadId();
  DWORD ran_on = 0;
  std::thread worker;
  const int code = loop.run([&] {
    worker = std::thread([&] {
      // From another thread: the task runs on the window thread, and the call waits for it.
      EXPECT_TRUE(loop.run_on_window_thread([&] { ran_on = GetCurrentThreadId(); }));
      EXPECT_EQ(ran_on, window_thread);
      EXPECT_TRUE(loop.post_exit(7));
    });
  });
  // The worker was created inside run's callback and is joined only after run returns, because its
  // blocking call has to be served by the running loop.
  worker.join();
  EXPECT_EQ(code, 7);
  EXPECT_FALSE(loop.post_exit(1)) << "the loop is gone";
  // Called from another thread so the call cannot count as already being on the window thread; the
  // task must not run.
  std::thread([&] {
    EXPECT_FALSE(loop.run_on_window_thread([] { ADD_FAILURE() << "ran after the loop"; }));
  }).join();
}

// A task that throws is logged to standard error and the loop keeps going. While end_after_some
// reposts itself and then asks for exit code 5, a caller thread keeps calling
// run_on_window_thread, and every call must be answered, true after running or false, so that the
// caller never blocks forever.
TEST(MessageLoop, EveryWaitingCallerIsAnsweredAndAThrowingTaskEndsAtTheLoop) {
  MessageLoop loop;
  ASSERT_TRUE(loop.open().has_value());
  // Atomic because tasks increment ran on the window thread while the caller thread and
  // end_after_some read the counters.
  std::atomic<int> ran = 0, answered_true = 0;
  std::thread caller;
  std::function<void()> end_after_some;
  // Standard error is captured because the throwing task's failure is visible only as a logged
  // line.
  testing::internal::CaptureStderr();
  const int code = loop.run([&] {
    loop.post([] { throw std::runtime_error("task broke"); });
    // Calls keep coming while the loop ends: each is run or refused, none left waiting.
    caller = std::thread([&] {
      // Stops at the first refused call or after 100000 calls; answered_true counts only the true
      // answers.
      for (int i = 0; i < 100000 && loop.run_on_window_thread([&] { ++ran; }); ++i) ++answered_true;
    });
    // Reposts itself each time it runs until at least 20 tasks ran, so the exit request lands
    // while the caller is still calling; with ran at 19 it queues another round, at 20 it posts
    // exit 5.
    end_after_some = [&] {
      if (ran < 20)
        loop.post(end_after_some);
      else
        loop.post_exit(5);
    };
    loop.post(end_after_some);
  });
  // Returns once caller got a refusal or made 100000 calls; a call left unanswered after the loop
  // ended would hang here.
  caller.join();
  EXPECT_EQ(code, 5) << "the loop outlived the throwing task";
  // Each true answer must match exactly one run task: a task run for a refused call, or a true
  // answer without a run, would make the counts differ.
  EXPECT_EQ(ran.load(), answered_true.load());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("a window-thread task failed: task broke"),
            std::string::npos);
}

// The start callback blocks inside a message box, so run's own loop is not pumping; the worker's
// exit request after 300 ms must still end run with 4.
TEST(MessageLoop, ExitRequestReachesTheLoopThroughAModalLoop) {
  // A thread message would be dropped by the message box's own loop.
  MessageLoop loop;
  ASSERT_TRUE(loop.open().has_value());
  std::thread worker;
  const int code = loop.run([&] {
    worker = std::thread([&] {
      std::this_thread::sleep_for(300ms);
      EXPECT_TRUE(loop.post_exit(4));
    });
    MessageBoxW(nullptr, L"modal", L"qm modal", MB_OK);
  });
  worker.join();
  EXPECT_EQ(code, 4);
}

// Client area size in pixels; GetClientRect puts left and top at zero, so right and bottom are the
// width and height.
RECT client_rect(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

TEST(Windows, MainWindowSizeCentreMinimumTitleIconAndLastCloseEndsTheLoop) {
  MessageLoop loop;
  ASSERT_TRUE(loop.open().has_value());
  // The on-empty callback posts WM_QUIT, so closing the last window is what ends run.
  WindowSet windows(WebviewLoader(accepts), kIcon, 16, [] { PostQuitMessage(0); });
  {
    StandInRuntime runtime(L"120.0.2210.91");
    ASSERT_TRUE(windows.create(main_window()).has_value());
  }
  HWND hwnd = windows.find("main");
  ASSERT_NE(hwnd, nullptr);

  // The window is sized in 96-DPI units scaled by its DPI: at 120 DPI scale is 1.25, and the 1280
  // by 820 client area becomes 1600 by 1025 pixels.
  const double scale = GetDpiForWindow(hwnd) / 96.0;
  const RECT client = client_rect(hwnd);
  EXPECT_EQ(client.right, static_cast<LONG>(1280 * scale));
  EXPECT_EQ(client.bottom, static_cast<LONG>(820 * scale));

  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  // Centred on the primary monitor's work area: equal sums of the left and right edges mean equal
  // midpoints, with 1 pixel of slack for an odd leftover.
  EXPECT_NEAR(outer.left + outer.right, mi.rcWork.left + mi.rcWork.right, 1);
  EXPECT_NEAR(outer.top + outer.bottom, mi.rcWork.top + mi.rcWork.bottom, 1);

  wchar_t title[64] = {};
  GetWindowTextW(hwnd, title, 64);
  EXPECT_STREQ(title, L"Quillmere");
  EXPECT_TRUE(IsWindowVisible(hwnd));
  // A non-zero small icon shows that the kIcon pixels became the window's icon.
  EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_TRUE(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX);

  // Smaller than the minimum is refused; larger is fine.
  SetWindowPos(hwnd, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
  // A 500 by 400 outer size is raised to the minimum: the client area becomes 1100 by 720 at 96
  // DPI, scaled like the initial size.
  EXPECT_EQ(client_rect(hwnd).right, static_cast<LONG>(1100 * scale));
  EXPECT_EQ(client_rect(hwnd).bottom, static_cast<LONG>(720 * scale));

  windows.hide_all();
  EXPECT_FALSE(IsWindowVisible(hwnd));
  windows.show_all();
  EXPECT_TRUE(IsWindowVisible(hwnd));

  // Closing the last window calls the set's on-empty callback, whose PostQuitMessage(0) ends run
  // with 0; by then the window is destroyed.
  const int code = loop.run([&] { PostMessageW(hwnd, WM_CLOSE, 0, 0); });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(IsWindow(hwnd));
}

// When the client step refuses, create reports the loader's error after "cannot create the
// webview: ", and neither the set nor the desktop keeps a window titled Quillmere; the on-empty
// callback is not called.
TEST(Windows, WindowWhoseWebviewIsRefusedIsNotKept) {
  StandInRuntime runtime(L"120.0.2210.91");
  bool ended = false;
  WindowSet windows(WebviewLoader([](const RuntimeFound&) -> std::expected<void, std::string> {
                      return std::unexpected("refused");
                    }),
                    kIcon, 16, [&] { ended = true; });
  const auto made = windows.create(main_window());
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error(), "cannot create the webview: refused");
  EXPECT_EQ(windows.find("main"), nullptr);
  EXPECT_EQ(FindWindowW(nullptr, L"Quillmere"), nullptr);
  EXPECT_FALSE(ended) << "a window given up on does not end the loop";
}

TEST(WebviewLoader, PerUserValueReachesTheClientStepAndUninstalledValuesDoNot) {
  std::optional<RuntimeFound> given;
  const WebviewLoader loader([&](const RuntimeFound& r) -> std::expected<void, std::string> {
    given = r;
    return {};
  });
  {
    StandInRuntime runtime(L"121.0.2277.83");
    ASSERT_TRUE(loader.load().has_value());
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(given->version, "121.0.2277.83");
    EXPECT_EQ(given->scope, platform::windows::RuntimeScope::User);
  }
  for (const wchar_t* uninstalled : {L"0.0.0.0", L""}) {
    given.reset();
    StandInRuntime runtime(uninstalled);
    const auto loaded = loader.load();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().kind, WebviewLoadError::Kind::NoRuntime);
    EXPECT_FALSE(given.has_value());
  }
  // This build's own client step: the webview is not part of it.
  StandInRuntime runtime(L"121.0.2277.83");
  // A default-built loader uses this build's own client step, which refuses after finding the
  // runtime and names the found version and scope in its description.
  const auto loaded = WebviewLoader().load();
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().kind, WebviewLoadError::Kind::NotLoaded);
  EXPECT_EQ(loaded.error().description,
            "WebView2 Runtime 121.0.2277.83 found (per-user), but the webview is not built into "
            "this program");
}

// ---- Start-up, from outside the started program ----

struct Started {
  PROCESS_INFORMATION process{};
  std::wstring error_path;
};

// Starts program with standard output and error both going to a new file in its own scratch
// folder, so each run's report stands alone; the file handle is made inheritable and
// CreateProcessW is told to inherit, then the parent's copy is closed, leaving only the child's.
Started start(const std::wstring& program, const std::wstring& arguments) {
  Started s;
  s.error_path = scratch_folder(L"startup") + L"\\stderr.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE err = CreateFileW(s.error_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = err;
  si.hStdError = err;
  // The program name is quoted as the first argument so a path with spaces splits correctly;
  // command must be writable because CreateProcessW may modify the buffer.
  std::wstring command = L"\"" + program + L"\" " + arguments;
  EXPECT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &si, &s.process));
  CloseHandle(err);
  return s;
}

// Returns the exit code, or nullopt if the process is still running after ms; ms = 0 only polls,
// which shows the program is still waiting.
std::optional<DWORD> wait_for_exit(const Started& s, DWORD ms = 30000) {
  if (WaitForSingleObject(s.process.hProcess, ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(s.process.hProcess, &code);
  return code;
}

std::string read_file(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Search {
  DWORD process = 0;
  HWND found = nullptr;
};

// A top-level window titled "Error" of the given process.
HWND error_window_of(DWORD process) {
  // The callback gets the Search through lp, skips windows of other processes or with other
  // titles, and returns FALSE at the first match to stop the enumeration; found stays null when
  // nothing matches.
  Search search{process};
  EnumWindows(
      [](HWND hwnd, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        DWORD owner_process = 0;
        GetWindowThreadProcessId(hwnd, &owner_process);
        wchar_t title[32] = {};
        GetWindowTextW(hwnd, title, 32);
        if (owner_process != s->process || wcscmp(title, L"Error") != 0) return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

struct Control {
  std::wstring class_name;
  std::wstring text;
  LONG_PTR style = 0;
};

// Lists every descendant of dialog with its class, text and style; text is read with WM_GETTEXT
// into 4096 characters and cut to the count it returns, so a longer text keeps only its first
// 4095.
std::vector<Control> controls_of(HWND dialog) {
  std::vector<Control> controls;
  EnumChildWindows(
      dialog,
      [](HWND hwnd, LPARAM lp) -> BOOL {
        wchar_t class_name[64] = {};
        GetClassNameW(hwnd, class_name, 64);
        std::wstring text(4096, L'\0');
        text.resize(static_cast<std::size_t>(
            SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
        reinterpret_cast<std::vector<Control>*>(lp)->push_back(
            {class_name, text, GetWindowLongPtrW(hwnd, GWL_STYLE)});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  return controls;
}

// The real keyboard path: the dialog's own loop sees the key as the user's.
// The process's "Error" window once it shows its buttons (they come after the title).
HWND wait_for_dialog(const Started& s) {
  // Up to 300 tries 100 ms apart, about 30 seconds; the sleep sits in the loop's step, so the
  // first check is immediate and continue still waits.
  for (int i = 0; i < 300; ++i, std::this_thread::sleep_for(100ms)) {
    HWND dialog = error_window_of(s.process.dwProcessId);
    if (!dialog || !IsWindowVisible(dialog)) continue;
    for (const Control& c : controls_of(dialog)) {
      if (c.class_name == L"Button") return dialog;
    }
  }
  return nullptr;
}

void press(HWND dialog, WORD key) {
  // The dialog is brought to the foreground first because SendInput goes to the window with
  // keyboard focus; the key goes down then up, and the 200 ms pause gives the dialog time to act
  // on it.
  SetForegroundWindow(dialog);
  std::array<INPUT, 2> keys{};
  keys[0].type = keys[1].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[1].ki.wVk = key;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
  std::this_thread::sleep_for(200ms);
}

// The recorder as this prefix's handler of https addresses, for the test's duration. Wine reads
// the handler from the machine's classes only.
class RecorderOpensHttps {
 public:
  // Saves the machine's current https command (up to 1024 characters) and sets the recorder with
  // "%1", so the opened address becomes the recorder's only argument.
  RecorderOpensHttps() {
    DWORD bytes = sizeof saved_;
    had_ = RegGetValueW(HKEY_LOCAL_MACHINE, kKey, nullptr, RRF_RT_REG_SZ, nullptr, saved_,
                        &bytes) == ERROR_SUCCESS;
    set(L"\"" + sibling_program(L"qm_recorder.exe") + L"\" \"%1\"");
  }
  // Restores the saved command only when there was one to read.
  ~RecorderOpensHttps() {
    if (had_) set(saved_);
  }
  // What the system will start for an https address: nothing else may run in a test.
  static std::wstring handler() {
    // Reads through HKEY_CLASSES_ROOT, the merged view the system itself uses, so the check sees
    // what would really start.
    wchar_t value[1024] = {};
    DWORD bytes = sizeof value;
    RegGetValueW(HKEY_CLASSES_ROOT, L"https\\shell\\open\\command", nullptr, RRF_RT_REG_SZ, nullptr,
                 value, &bytes);
    return value;
  }

 private:
  static void set(const std::wstring& command) {
    EXPECT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKey, nullptr, REG_SZ, command.c_str(),
                              static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  static constexpr wchar_t kKey[] = L"Software\\Classes\\https\\shell\\open\\command";
  wchar_t saved_[1024] = {};
  bool had_ = false;
};

// Ends the started program if a test gives up on it.
struct EndsWithTest {
  const PROCESS_INFORMATION& process;
  // Runs before the Started it refers to goes away, since it is declared after it; a process still
  // running is killed with code 1, then both handles from CreateProcessW are closed.
  ~EndsWithTest() {
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
};

// Start of every start-up failure report that the tests read from the redirected standard error.
constexpr char kFatalPrefix[] = "[Corvane Desktop] fatal: Failed to setup app: ";

// The shipped program, cross-built whole by the windows preset; tests/windows/run names it.
std::wstring shell_program() {
  // The variable holds a Unix path: /build/quillmere.exe becomes Z:\build\quillmere.exe. When it
  // is missing the test fails and the path is just "Z:".
  const char* unix_path = std::getenv("QM_SHELL_PROGRAM");
  EXPECT_NE(unix_path, nullptr) << "QM_SHELL_PROGRAM names no quillmere.exe";
  // Wine shows the build machine's root as drive Z:.
  const std::u16string path = platform::windows::to_utf16(unix_path ? unix_path : "");
  std::wstring program = L"Z:" + std::wstring(path.begin(), path.end());
  std::replace(program.begin(), program.end(), L'/', L'\\');
  return program;
}

// With the per-user key deleted, the shell shows an ownerless dialog titled "Error" holding a
// SysLink text, an OK button and an icon, and it waits; Esc closes the dialog, the process ends
// with 101 and it writes exactly one report line.
TEST(StartUp, NoRuntimeShowsTheTaskDialogEscClosesItAndTheProcessEndsWith101) {
  RegDeleteTreeW(HKEY_CURRENT_USER, kRuntimeUserKey);
  const Started s = start(shell_program(), L"");
  const EndsWithTest ends{s.process};
  HWND dialog = wait_for_dialog(s);
  ASSERT_NE(dialog, nullptr) << "no window titled \"Error\" appeared";
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr) << "the dialog has no owner";

  std::optional<Control> content, ok, icon;
  for (const Control& c : controls_of(dialog)) {
    if (c.text.starts_with(L"Could not find the WebView2 Runtime.")) content = c;
    if (c.class_name == L"Button" && c.text == L"OK") ok = c;
    // An icon is a Static control whose style, masked by SS_TYPEMASK, equals SS_ICON.
    if (c.class_name == L"Static" && (c.style & SS_TYPEMASK) == SS_ICON) icon = c;
  }
  ASSERT_TRUE(content.has_value()) << "no control holds the dialog's text";
  EXPECT_EQ(content->class_name, L"SysLink") << "the text's link is clickable";
  EXPECT_NE(content->text.find(L"<a href=\"https://developer.microsoft.com/"), std::wstring::npos)
      << utf8(content->text);
  EXPECT_TRUE(content->text.ends_with(
      L"You may have it installed on another user account, but it is not available for this "
      L"one."))
      << utf8(content->text);
  EXPECT_TRUE(ok.has_value());
  EXPECT_TRUE(icon.has_value());
  EXPECT_EQ(wait_for_exit(s, 0), std::nullopt) << "start-up waits for the user";

  press(dialog, VK_ESCAPE);
  const auto code = wait_for_exit(s);
  ASSERT_TRUE(code.has_value()) << "Esc did not close the dialog";
  EXPECT_EQ(*code, 101u);
  EXPECT_EQ(read_file(s.error_path),
            std::string(kFatalPrefix) +
                "cannot create the webview: no WebView2 Runtime is installed\r\n");
}

TEST(StartUp, TheDialogsLinkOpensTheDownloadPageWithTheDefaultHandler) {
  RegDeleteTreeW(HKEY_CURRENT_USER, kRuntimeUserKey);
  // Installed before the start so that the shell's link click reaches the recorder; the next line
  // stops the test if any other handler would run.
  RecorderOpensHttps handler;
  ASSERT_NE(RecorderOpensHttps::handler().find(L"qm_recorder.exe"), std::wstring::npos);
  // Sets QM_RECORD_PATH in this process's environment, which the started shell inherits and hands
  // on to the recorder it starts.
  const std::wstring recording = expect_recording(scratch_folder(L"link"));
  const Started s = start(shell_program(), L"");
  const EndsWithTest ends{s.process};
  HWND dialog = wait_for_dialog(s);
  ASSERT_NE(dialog, nullptr);
  press(dialog, VK_TAB);  // from the OK button to the link
  press(dialog, VK_RETURN);
  const auto opened = wait_for_recording(recording, 20s);
  ASSERT_TRUE(opened.has_value()) << "the link opened nothing";
  // The recorder's split is its own name and then the one address, placed there by the "%1" in the
  // handler command.
  ASSERT_EQ(opened->argv.size(), 2u);
  EXPECT_EQ(opened->argv[1], "https://developer.microsoft.com/microsoft-edge/webview2/");
  EXPECT_EQ(wait_for_exit(s, 0), std::nullopt) << "the dialog stays after the link";
  PostMessageW(dialog, WM_CLOSE, 0, 0);  // the close box
  EXPECT_EQ(wait_for_exit(s), std::optional<DWORD>(101));
}

// Two programs that find a runtime version but have no usable client both exit with 101 without
// ever showing the Error dialog; each report must start with the prefix and reason and end with
// the case's ending and CRLF, and with no ending it must be exactly that line.
TEST(StartUp, RuntimeWhoseClientIsNotLoadedFailsWithoutTheDialog) {
  struct Case {
    std::wstring program;
    const wchar_t* arguments;
    std::string reason;  // the report's text up to the system's own words
    std::string ending;  // and after them
  };
  // The loader's client step as a stand-in that refuses; then the shipped program, whose WebView2
  // loader finds no runtime behind the registry's version (no EBWebView folder) and answers
  // ERROR_FILE_NOT_FOUND, in the system's words.
  const std::vector<Case> cases = {
      {sibling_program(L"qm_startup_probe.exe"), L"--stand-in-loader",
       "cannot create the webview: the stand-in loader refuses WebView2 Runtime 120.0.2210.91 "
       "(per-user)",
       ""},
      {shell_program(), L"", "cannot create the webview: ", " (0x80070002)"},
  };
  StandInRuntime runtime(L"120.0.2210.91");
  for (const Case& c : cases) {
    const Started s = start(c.program, c.arguments);
    const EndsWithTest ends{s.process};
    bool dialog_seen = false;
    std::optional<DWORD> code;
    // Polls up to 300 times; each round checks for a dialog before waiting 100 ms for an exit, so
    // a dialog shown at any point is noted.
    for (int i = 0; i < 300 && !code; ++i) {
      dialog_seen = dialog_seen || error_window_of(s.process.dwProcessId) != nullptr;
      code = wait_for_exit(s, 100);
    }
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 101u);
    EXPECT_FALSE(dialog_seen);
    // Standard error is a text stream: the CRT ends the line with CRLF.
    const std::string report = read_file(s.error_path);
    EXPECT_TRUE(report.starts_with(kFatalPrefix + c.reason)) << report;
    EXPECT_TRUE(report.ends_with(c.ending + "\r\n")) << report;
    if (c.ending.empty()) {
      EXPECT_EQ(report, kFatalPrefix + c.reason + "\r\n");
    }
  }
}

}  // namespace
}  // namespace qm::windows_test
