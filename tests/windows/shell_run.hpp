#pragma once
// The shipped quillmere.exe (the windows preset's, named by QM_SHELL_PROGRAM) run with the
// stand-in WebView2 runtime installed in the prefix, and the page side of its bridge as the
// program's transport script speaks it, played by the test.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/win32/text.hpp"
#include "standin_driver.hpp"
#include "test_support.hpp"

namespace qm::windows_test {

using namespace std::chrono_literals;

inline std::wstring shell_program() {
  const char* unix_path = std::getenv("QM_SHELL_PROGRAM");
  std::wstring program = L"Z:" + platform::windows::to_wide(unix_path ? unix_path : "");
  std::replace(program.begin(), program.end(), L'/', L'\\');
  return program;
}

inline std::string read_file(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The recorder as this prefix's handler of https addresses (Wine reads the machine's classes).
class RecorderOpensHttps {
 public:
  RecorderOpensHttps() {
    DWORD bytes = sizeof saved_;
    had_ = RegGetValueW(HKEY_LOCAL_MACHINE, kKey, nullptr, RRF_RT_REG_SZ, nullptr, saved_,
                        &bytes) == ERROR_SUCCESS;
    set(L"\"" + sibling_program(L"qm_recorder.exe") + L"\" \"%1\"");
  }
  ~RecorderOpensHttps() {
    if (had_) {
      set(saved_);
    } else {
      RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kKey, nullptr);
    }
  }

 private:
  static void set(const std::wstring& command) {
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKey, nullptr, REG_SZ, command.c_str(),
                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  }
  static constexpr wchar_t kKey[] = L"Software\\Classes\\https\\shell\\open\\command";
  wchar_t saved_[1024] = {};
  bool had_ = false;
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

// The page side of the bridge as the program's transport script speaks it, played by the test
// (the stand-in runs no script): a document's greeting, the token the program gives it, calls
// with that token and the replies.
struct Reply {
  bool ok;
  std::string text;
};

inline bool is_message(const Json& post, const char* kind) {
  const Json json = post.value("json", Json());
  return json.is_object() && json.value("quillmere", "") == kind;
}

inline std::optional<std::string> greet(ShellRun& run, int frame, std::int64_t doc,
                                        const std::string& origin, const std::string& nonce) {
  run.channel.command({{"do", "message"},
                       {"frame", frame},
                       {"document", doc},
                       {"json", {{"quillmere", "hello"}, {"nonce", nonce}, {"origin", origin}}}});
  std::optional<std::string> token;
  run.channel.wait(
      [&](const std::vector<Json>&) {
        for (const Json& p : run.posts_to(frame, doc)) {
          if (is_message(p, "token") && p["json"]["nonce"] == nonce) {
            token = p["json"]["token"].get<std::string>();
            return true;
          }
        }
        return false;
      },
      20s);
  return token;
}

// A call sent from the document doc of frame (which may since have been replaced).
inline void send_call(ShellRun& run, int frame, std::int64_t doc, const std::string& token, int id,
                      const std::string& cmd, Json args = Json::object()) {
  const Json payload = {{"cmd", cmd}, {"args", std::move(args)}, {"options", nullptr}};
  run.channel.command(
      {{"do", "message"},
       {"frame", frame},
       {"document", doc},
       {"json",
        {{"quillmere", "call"}, {"id", id}, {"token", token}, {"payload", payload.dump()}}}});
}

// The reply to call id posted to frame (to whichever document is there now).
inline std::optional<Reply> reply_to(const ShellRun& run, int frame, int id,
                                     std::chrono::milliseconds limit = 20s) {
  std::optional<Reply> reply;
  run.channel.wait(
      [&](const std::vector<Json>&) {
        for (const Json& p : run.posts_to(frame)) {
          if (is_message(p, "reply") && p["json"]["id"] == id) {
            reply = Reply{p["json"]["ok"].get<bool>(), p["json"]["text"].get<std::string>()};
            return true;
          }
        }
        return false;
      },
      limit);
  return reply;
}

}  // namespace qm::windows_test
