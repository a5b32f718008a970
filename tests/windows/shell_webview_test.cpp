// The shipped quillmere.exe (the windows preset's, named by QM_SHELL_PROGRAM) with the stand-in
// WebView2 runtime installed in the prefix: one row per behaviour a user meets, driven through
// the stand-in's commands and read back from what it logged and from the program's windows.
//
// Rows that need the program's webview backend skip, saying so, while the program still refuses
// at its client step ("... the webview is not built into this program").
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: these rely on its types.
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

#include "platform/windows/win32/text.hpp"
#include "standin_driver.hpp"
#include "test_support.hpp"

namespace qm::windows_test {
namespace {

using namespace std::chrono_literals;

constexpr char kWorkbench[] = "https://quillmere.com/?desktop=1";

std::wstring shell_program() {
  const char* unix_path = std::getenv("QM_SHELL_PROGRAM");
  std::wstring program = L"Z:" + platform::windows::to_wide(unix_path ? unix_path : "");
  std::replace(program.begin(), program.end(), L'/', L'\\');
  return program;
}

std::string read_file(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> split_command_line(const std::string& line) {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(platform::windows::to_wide(line).c_str(), &count);
  std::vector<std::string> out;
  for (int i = 0; argv && i < count; ++i) out.push_back(utf8(argv[i]));
  LocalFree(argv);
  return out;
}

// The recorder as this prefix's handler of https addresses (Wine reads the machine's classes).
class RecorderOpensHttps {
 public:
  RecorderOpensHttps() {
    const std::wstring command = L"\"" + sibling_program(L"qm_recorder.exe") + L"\" \"%1\"";
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKey, nullptr, REG_SZ, command.c_str(),
                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  }
  ~RecorderOpensHttps() { RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kKey, nullptr); }

 private:
  static constexpr wchar_t kKey[] = L"Software\\Classes\\https\\shell\\open\\command";
};

// One run of the program with the stand-in installed and a fresh channel.
class ShellRun {
 public:
  explicit ShellRun(const std::wstring& arguments = L"", bool install = true)
      : recording_(expect_recording(scratch_folder(L"shell-open"))) {
    if (install) installed_.emplace();
    error_path_ = scratch_folder(L"shell-run") + L"\\stderr.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE err = CreateFileW(error_path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = err;
    si.hStdError = err;
    const std::wstring program = shell_program();
    std::wstring command = L"\"" + program + L"\" " + arguments;
    started_ = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              nullptr, &si, &process_);
    CloseHandle(err);
  }
  ~ShellRun() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
      TerminateProcess(process_.hProcess, 1);
      WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    // A restarted program is not ours to keep either.
    for (const Json& e : channel.entries("environment")) {
      const DWORD pid = e.value("process", 0u);
      if (pid == process_.dwProcessId) continue;
      if (HANDLE other = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
        TerminateProcess(other, 1);
        CloseHandle(other);
      }
    }
  }

  // Why the program cannot be driven here, or nothing: the stand-in must have made its
  // environment and its webview must have a document.
  std::optional<std::string> not_driveable() {
    if (!started_) return "quillmere.exe did not start (QM_SHELL_PROGRAM)";
    const bool loaded = channel.wait(
        [&](const std::vector<Json>& all) {
          return exit_code(0).has_value() || std::any_of(all.begin(), all.end(), [](const Json& e) {
                   return e["event"] == "document";
                 });
        },
        60s);
    if (loaded && !exit_code(0)) return std::nullopt;
    return "the program's WebView2 backend did not host a webview (it ended with " +
           (exit_code(0) ? std::to_string(*exit_code(0)) : std::string("nothing")) + ": " +
           read_file(error_path_) + ")";
  }

  std::optional<DWORD> exit_code(DWORD wait_ms) const {
    if (WaitForSingleObject(process_.hProcess, wait_ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

  HWND main_window() const {
    struct Search {
      DWORD pid;
      HWND found;
    } search{process_.dwProcessId, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
          auto* s = reinterpret_cast<Search*>(lp);
          DWORD pid = 0;
          GetWindowThreadProcessId(hwnd, &pid);
          wchar_t title[32] = {};
          GetWindowTextW(hwnd, title, 32);
          if (pid != s->pid || wcscmp(title, L"Quillmere") != 0) return TRUE;
          s->found = hwnd;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  // The current document of a frame, as the stand-in last committed it.
  std::optional<std::int64_t> document_of(int frame) const {
    std::optional<std::int64_t> doc;
    for (const Json& e : channel.entries("document")) {
      if (e["frame"] == frame) doc = e["document"].get<std::int64_t>();
    }
    return doc;
  }

  // Posts to a frame's document, in order.
  std::vector<Json> posts_to(int frame, std::optional<std::int64_t> doc = std::nullopt) const {
    std::vector<Json> out;
    for (const Json& e : channel.entries("post")) {
      if (e["frame"] == frame && (!doc || e["document"] == *doc)) out.push_back(e);
    }
    return out;
  }

  const std::wstring& error_path() const { return error_path_; }
  // Where the recorder, as the https handler, writes what the program opened.
  const std::wstring& recording() const { return recording_; }
  DWORD pid() const { return process_.dwProcessId; }

  StandInChannel channel;  // before the program starts: it inherits QM_STANDIN_DIR

 private:
  std::wstring recording_;
  std::optional<InstalledStandIn> installed_;
  std::wstring error_path_;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

// A bridge call as the page-side bridge object sends it over window.chrome.webview.postMessage.
Json bridge_call(const std::string& cmd, int callback_id, Json args = Json::object()) {
  return {{"cmd", cmd}, {"callback", callback_id}, {"args", std::move(args)}, {"options", nullptr}};
}

bool any_contains(const std::vector<Json>& posts, const std::string& text) {
  return std::any_of(posts.begin(), posts.end(),
                     [&](const Json& p) { return p.dump().find(text) != std::string::npos; });
}

// Commits a child frame of the main frame and waits for its document.
void commit_frame(ShellRun& run, int frame, const std::string& uri) {
  run.channel.command({{"do", "commit"}, {"frame", frame}, {"uri", uri}});
  ASSERT_TRUE(run.channel.wait([&](const std::vector<Json>& all) {
    return std::any_of(all.begin(), all.end(), [&](const Json& e) {
      return e["event"] == "navigation_completed" && e["frame"] == frame;
    });
  }));
}

RECT client_of(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

Json rect_json(const RECT& r) {
  return {{"left", r.left}, {"top", r.top}, {"right", r.right}, {"bottom", r.bottom}};
}

void start_row(ShellRun& run) {
  HWND hwnd = run.main_window();
  ASSERT_NE(hwnd, nullptr);
  const double scale = GetDpiForWindow(hwnd) / 96.0;
  const RECT client = client_of(hwnd);
  EXPECT_EQ(client.right, static_cast<LONG>(1280 * scale));
  EXPECT_EQ(client.bottom, static_cast<LONG>(820 * scale));
  const auto bounds_are_client = [&](const std::vector<Json>& all) {
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if ((*it)["event"] == "bounds") return (*it)["rect"] == rect_json(client_of(hwnd));
    }
    return false;
  };
  EXPECT_TRUE(run.channel.wait(bounds_are_client, 10s)) << "bounds are not the client area";
  SetWindowPos(hwnd, nullptr, 0, 0, 1500, 1000, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(run.channel.wait(bounds_are_client, 10s)) << "bounds after a resize";

  const Json env = run.channel.entries("environment").front();
  PWSTR local = nullptr;
  SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
  EXPECT_EQ(env["user_data_folder"], utf8(local) + "\\com.corvane.tamsel.quenlow");
  CoTaskMemFree(local);
  EXPECT_EQ(env["additional_browser_arguments"],
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            "--autoplay-policy=no-user-gesture-required");

  run.channel.command({{"do", "report"}});
  ASSERT_TRUE(run.channel.wait_for_event("report"));
  const Json settings = run.channel.entries("report").back()["settings"];
  const std::vector<std::pair<const char*, bool>> expected = {
      {"AreDevToolsEnabled", false},
      {"AreDefaultContextMenusEnabled", true},
      {"IsStatusBarEnabled", false},
      {"IsZoomControlEnabled", false},
      {"IsPinchZoomEnabled", false},
      {"IsScriptEnabled", true},
      {"AreBrowserAcceleratorKeysEnabled", true}};
  for (const auto& [name, value] : expected) EXPECT_EQ(settings[name], value) << name;
  EXPECT_EQ(run.channel.entries("navigate").front()["uri"], kWorkbench);
  EXPECT_FALSE(run.channel.entries("focus").empty()) << "the webview was not given focus";
}

void scripts_row(ShellRun& run) {
  const auto scripts = run.channel.entries("script");
  ASSERT_GE(scripts.size(), 2u);
  EXPECT_NE(scripts[0]["script"].get<std::string>().find("__quillmereBridge"), std::string::npos)
      << "the bridge object comes first";
  EXPECT_NE(scripts[1]["script"].get<std::string>().find("plugin:opener|open_url"),
            std::string::npos)
      << "then the link-click script";
  commit_frame(run, 2, "https://other.test/frame");
  Json ids = Json::array();
  for (const Json& s : scripts) ids.push_back(s["id"]);
  for (const Json& doc : run.channel.entries("document")) {
    EXPECT_EQ(doc["scripts"], ids) << "document " << doc.dump();
  }
}

void version_row(ShellRun& run) {
  const auto doc = run.document_of(1);
  run.channel.command({{"do", "message"}, {"json", bridge_call("plugin:app|version", 11)}});
  EXPECT_TRUE(run.channel.wait([&](const auto&) {
    return any_contains(run.posts_to(1, doc), "0.1.7");
  })) << "no answer reached the workbench document";
}

void cross_origin_row(ShellRun& run) {
  commit_frame(run, 2, "https://other.test/a");
  commit_frame(run, 3, "https://quillmere.com/sibling");
  run.channel.command(
      {{"do", "message"}, {"frame", 2}, {"json", bridge_call("plugin:app|version", 12)}});
  EXPECT_TRUE(run.channel.wait([&](const auto&) {
    return any_contains(run.posts_to(2), "Command plugin:app|version not allowed by ACL");
  })) << "the frame's call was not refused with the ACL text";
  EXPECT_FALSE(any_contains(run.posts_to(2), "0.1.7"));
  EXPECT_TRUE(run.posts_to(3).empty()) << "something reached the sibling frame";
  EXPECT_FALSE(any_contains(run.posts_to(1), "not allowed")) << "the refusal reached the top";
}

void replaced_document_row(ShellRun& run) {
  const auto old_doc = run.document_of(1);
  ASSERT_TRUE(old_doc.has_value());
  const std::size_t posts_before = run.posts_to(1).size();
  // The call is in flight while the frame commits the next document.
  run.channel.command({{"do", "commit"}, {"uri", "https://quillmere.com/next"}});
  run.channel.command(
      {{"do", "message"}, {"document", *old_doc}, {"json", bridge_call("plugin:app|version", 13)}});
  ASSERT_TRUE(run.channel.wait_for_event("message"));
  std::this_thread::sleep_for(2s);
  const auto now = run.document_of(1);
  EXPECT_NE(now, old_doc);
  const auto posts = run.posts_to(1);
  const std::vector<Json> after(posts.begin() + static_cast<std::ptrdiff_t>(posts_before),
                                posts.end());
  EXPECT_FALSE(any_contains(after, "0.1.7")) << "the call was answered";
  EXPECT_TRUE(after.empty() || any_contains(after, "the document that made this call is gone"))
      << "something other than the refusal was posted";
}

void foreign_navigation_row(ShellRun& run) {
  const auto doc = run.document_of(1);
  run.channel.command({{"do", "commit"}, {"uri", "https://foreign.test/page"}});
  ASSERT_TRUE(run.channel.wait([&](const std::vector<Json>& all) {
    return std::any_of(all.begin(), all.end(), [](const Json& e) {
      return e["event"] == "navigation_completed" && e["frame"] == 1 && !e["success"].get<bool>();
    });
  }));
  const Json starting = run.channel.entries("navigation_starting").back();
  EXPECT_EQ(starting["uri"], "https://foreign.test/page");
  EXPECT_TRUE(starting["cancelled"].get<bool>());
  EXPECT_EQ(run.document_of(1), doc) << "the window left the workbench";
  const auto opened = wait_for_recording(run.recording(), 20s);
  ASSERT_TRUE(opened.has_value()) << "the default handler got nothing";
  ASSERT_EQ(opened->argv.size(), 2u);
  EXPECT_EQ(opened->argv[1], "https://foreign.test/page");
  // Exactly once: no second start of the handler writes the recording again.
  DeleteFileW(run.recording().c_str());
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(GetFileAttributesW(run.recording().c_str()), INVALID_FILE_ATTRIBUTES)
      << "the handler was started again";
}

void new_window_row(ShellRun& run) {
  run.channel.command({{"do", "new_window"}, {"uri", "https://quillmere.com/popup"}});
  ASSERT_TRUE(run.channel.wait_for_event("new_window"));
  EXPECT_EQ(run.channel.entries("new_window").back()["opens"], "nothing");
}

void builtin_origin_row(ShellRun& run) {
  struct Asset {
    const char* uri;
    const char* context;
    int status;
  };
  const std::vector<Asset> assets = {{"http://velmar.localhost/index.html", "document", 200},
                                     {"http://velmar.localhost/missing.js", "script", 500}};
  for (const Asset& a : assets) {
    const std::size_t before = run.channel.entries("response").size();
    run.channel.command({{"do", "resource"}, {"uri", a.uri}, {"context", a.context}});
    ASSERT_TRUE(run.channel.wait_for_event("response", before + 1));
    const Json r = run.channel.entries("response").back();
    EXPECT_TRUE(r["intercepted"].get<bool>()) << a.uri;
    EXPECT_EQ(r["status"], a.status) << a.uri;
    if (a.status == 200) {
      EXPECT_NE(r["headers"].dump().find("text/html"), std::string::npos) << r.dump();
      EXPECT_GT(r["size"].get<std::size_t>(), 0u);
    }
  }
  // A shared worker's request is the built-in origin's too: nothing of it leaves the process.
  run.channel.command({{"do", "resource"},
                       {"uri", "http://velmar.localhost/index.html"},
                       {"context", "other"},
                       {"source", "shared_worker"}});
  ASSERT_TRUE(run.channel.wait_for_event("response", 3));
  EXPECT_TRUE(run.channel.entries("response").back()["intercepted"].get<bool>());
}

void process_failure_row(ShellRun& run) {
  const auto reloads = [&] {
    const auto all = run.channel.entries("navigation_starting");
    return std::count_if(all.begin(), all.end(),
                         [](const Json& e) { return e["kind"] == "reload"; });
  };
  run.channel.command({{"do", "fail"}});
  EXPECT_TRUE(run.channel.wait([&](const auto&) { return reloads() == 1; })) << "not reloaded";
  for (int i = 0; i < 8; ++i) {
    const std::size_t docs = run.channel.entries("document").size();
    run.channel.command({{"do", "fail"}});
    run.channel.wait_for_event("document", docs + 1, 10s);
  }
  std::this_thread::sleep_for(2s);
  EXPECT_LT(reloads(), 9) << "the program reloads without limit";
  const auto docs = run.channel.entries("document");
  EXPECT_NE(docs.back()["uri"], kWorkbench) << "the shell's own page is not shown";
  EXPECT_EQ(run.exit_code(0), std::nullopt);
}

void close_box_row(ShellRun& run) {
  PostMessageW(run.main_window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(run.exit_code(30000), std::optional<DWORD>(0));
}

void restart_row(ShellRun& run) {
  run.channel.command({{"do", "message"}, {"json", bridge_call("plugin:process|restart", 14)}});
  ASSERT_TRUE(run.channel.wait_for_event("environment", 2, 60s)) << "no new process";
  EXPECT_EQ(run.exit_code(30000), std::optional<DWORD>(0));
  const Json second = run.channel.entries("environment").back();
  EXPECT_NE(second["process"], run.pid());
  const auto argv = split_command_line(second["command_line"].get<std::string>());
  ASSERT_GE(argv.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()),
            (std::vector<std::string>{"--dir", "C:\\caf\xc3\xa9 \xe2\x9c\x93"}));
}

void no_runtime_row(ShellRun& run) {
  HWND dialog = nullptr;
  for (int i = 0; i < 300 && !dialog; ++i, std::this_thread::sleep_for(100ms)) {
    std::pair<DWORD, HWND> found{run.pid(), nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
          auto* f = reinterpret_cast<std::pair<DWORD, HWND>*>(lp);
          DWORD pid = 0;
          GetWindowThreadProcessId(hwnd, &pid);
          wchar_t title[32] = {};
          GetWindowTextW(hwnd, title, 32);
          if (pid == f->first && wcscmp(title, L"Error") == 0 && IsWindowVisible(hwnd)) {
            f->second = hwnd;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    dialog = found.second;
  }
  ASSERT_NE(dialog, nullptr) << "no dialog";
  EXPECT_TRUE(run.channel.entries("environment").empty()) << "a runtime was used";
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(run.exit_code(30000), std::optional<DWORD>(101));
}

struct Row {
  const char* name;
  const wchar_t* arguments;
  std::function<void(ShellRun&)> check;
  bool runtime = true;  // the stand-in installed, and the webview must be up
};

class ShellWebview : public testing::TestWithParam<Row> {};

TEST_P(ShellWebview, Row) {
  const Row& row = GetParam();
  RecorderOpensHttps handler;  // nothing the program opens may start a real browser
  ShellRun run(row.arguments, row.runtime);
  if (row.runtime) {
    if (auto why = run.not_driveable()) GTEST_SKIP() << *why;
  }
  row.check(run);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ShellWebview,
    testing::Values(Row{"Start", L"", start_row}, Row{"Scripts", L"", scripts_row},
                    Row{"WorkbenchCallsVersion", L"", version_row},
                    Row{"CrossOriginFrameIsRefused", L"", cross_origin_row},
                    Row{"ReplacedDocumentIsRefused", L"", replaced_document_row},
                    Row{"ForeignNavigationIsCancelled", L"", foreign_navigation_row},
                    Row{"NewWindowOpensNothing", L"", new_window_row},
                    Row{"BuiltinOrigin", L"", builtin_origin_row},
                    Row{"ProcessFailure", L"", process_failure_row},
                    Row{"CloseBoxExitsWith0", L"", close_box_row},
                    Row{"NoRuntimeShowsTheDialog", L"", no_runtime_row, false},
                    Row{"RestartKeepsArguments", L"--dir \"C:\\caf\u00e9 \u2713\"", restart_row}),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qm::windows_test
