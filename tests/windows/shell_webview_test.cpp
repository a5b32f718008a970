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
#include "shell_run.hpp"
#include "standin_driver.hpp"
#include "test_support.hpp"

namespace qm::windows_test {
namespace {

using namespace std::chrono_literals;

// The address the program must open first; start_row compares the first logged navigate entry
// against it.
constexpr char kWorkbench[] = "https://quillmere.com/?desktop=1";

// Splits a command line the way Windows programs parse theirs (CommandLineToArgvW), so restart_row
// can compare the relaunched process's arguments one by one. The text goes to UTF-16 and each
// argument back to UTF-8. If the call fails, argv is null, the loop adds nothing and the result is
// empty.
std::vector<std::string> split_command_line(const std::string& line) {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(platform::windows::to_wide(line).c_str(), &count);
  std::vector<std::string> out;
  for (int i = 0; argv && i < count; ++i) out.push_back(utf8(argv[i]));
  LocalFree(argv);
  return out;
}

// Commits a child frame of the main frame and waits for its document.
void commit_frame(ShellRun& run, int frame, const std::string& uri) {
  // Any navigation_completed entry for this frame anywhere in the log ends the wait, so one left
  // by an earlier commit of the same frame also counts.
  run.channel.command({{"do", "commit"}, {"frame", frame}, {"uri", uri}});
  ASSERT_TRUE(run.channel.wait([&](const std::vector<Json>& all) {
    return std::any_of(all.begin(), all.end(), [&](const Json& e) {
      return e["event"] == "navigation_completed" && e["frame"] == frame;
    });
  }));
}

// In client coordinates left and top are always 0, so right and bottom are the width and height in
// physical pixels.
RECT client_of(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

Json rect_json(const RECT& r) {
  return {{"left", r.left}, {"top", r.top}, {"right", r.right}, {"bottom", r.bottom}};
}

// The client area must be 1280×820 logical pixels scaled by the window's DPI. At 144 DPI the scale
// is 1.5, so the expected size is 1920×1230. The newest logged bounds must then equal the client
// area, both before and after a resize.
void start_row(ShellRun& run) {
  HWND hwnd = run.main_window();
  ASSERT_NE(hwnd, nullptr);
  const double scale = GetDpiForWindow(hwnd) / 96.0;
  const RECT client = client_of(hwnd);
  EXPECT_EQ(client.right, static_cast<LONG>(1280 * scale));
  EXPECT_EQ(client.bottom, static_cast<LONG>(820 * scale));
  // Only the newest bounds entry counts, and the client rectangle is read again on each check.
  // After the resize this passes only once the program has pushed the new size to the controller.
  const auto bounds_are_client = [&](const std::vector<Json>& all) {
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if ((*it)["event"] == "bounds") return (*it)["rect"] == rect_json(client_of(hwnd));
    }
    return false;
  };
  EXPECT_TRUE(run.channel.wait(bounds_are_client, 10s)) << "bounds are not the client area";
  // SWP_NOMOVE and SWP_NOZORDER keep position and z-order, so only the size changes. 1500×1000 is
  // the outer size; the client area that must match is smaller.
  SetWindowPos(hwnd, nullptr, 0, 0, 1500, 1000, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(run.channel.wait(bounds_are_client, 10s)) << "bounds after a resize";

  // The environment entry holds what the program passed when it created its environment: user data
  // folder, browser arguments, process and command line.
  const Json env = run.channel.entries("environment").front();
  PWSTR local = nullptr;
  // SHGetKnownFolderPath allocates the path it returns, and CoTaskMemFree releases it once it has
  // been compared.
  SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
  EXPECT_EQ(env["user_data_folder"], utf8(local) + "\\com.corvane.tamsel.quenlow");
  CoTaskMemFree(local);
  EXPECT_EQ(env["additional_browser_arguments"],
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            "--autoplay-policy=no-user-gesture-required");

  // The report command makes the runtime log the webview's current settings. The last report entry
  // is read, so an older report cannot answer.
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
  // Each setting is checked by name, and the name is printed on a mismatch.
  for (const auto& [name, value] : expected) EXPECT_EQ(settings[name], value) << name;
  // The first navigation must go to the workbench, and the webview must have been given focus at
  // least once.
  EXPECT_EQ(run.channel.entries("navigate").front()["uri"], kWorkbench);
  EXPECT_FALSE(run.channel.entries("focus").empty()) << "the webview was not given focus";
}

// The program registers its document-creation scripts in order: the bridge object first, then the
// link-click script. After a child frame commits, every logged document, the top-level one and the
// frame's alike, must report having run exactly these script ids in this order.
void scripts_row(ShellRun& run) {
  const auto scripts = run.channel.entries("script");
  ASSERT_GE(scripts.size(), 2u);
  EXPECT_NE(scripts[0]["script"].get<std::string>().find("__quillmereBridge"), std::string::npos)
      << "the bridge object comes first";
  EXPECT_NE(scripts[1]["script"].get<std::string>().find("plugin:opener|open_url"),
            std::string::npos)
      << "then the link-click script";
  // Committing frame 2 adds a child frame's document, so the loop below checks frames as well as
  // the main document.
  commit_frame(run, 2, "https://other.test/frame");
  Json ids = Json::array();
  // The expected ids are taken in registration order, so a document that ran the same scripts in
  // another order fails.
  for (const Json& s : scripts) ids.push_back(s["id"]);
  for (const Json& doc : run.channel.entries("document")) {
    EXPECT_EQ(doc["scripts"], ids) << "document " << doc.dump();
  }
}

// greet does the page's handshake from frame 1's document, claiming the workbench origin, and must
// yield the token that later calls carry. The version call with call id 1 must succeed. Every
// message the program posted to frame 1 must name that same document.
void version_row(ShellRun& run) {
  const auto doc = run.document_of(1);
  ASSERT_TRUE(doc.has_value());
  const auto token = greet(run, 1, *doc, "https://quillmere.com", "n-1");
  ASSERT_TRUE(token.has_value()) << "the workbench document got no token";
  send_call(run, 1, *doc, *token, 1, "plugin:app|version");
  const auto reply = reply_to(run, 1, 1);
  ASSERT_TRUE(reply.has_value()) << "no answer";
  EXPECT_TRUE(reply->ok) << reply->text;
  // The reply text is JSON, so a string result arrives with its quotes.
  EXPECT_EQ(reply->text, "\"0.1.7\"");
  const auto posts = run.posts_to(1);
  EXPECT_TRUE(std::all_of(posts.begin(), posts.end(), [&](const Json& p) {
    return p["document"] == *doc;
  })) << "something went to another document";
}

// A child frame on a foreign origin greets while claiming the workbench origin, and its call must
// be refused by the ACL. Nothing may reach the sibling frame on the workbench origin or the
// top-level document.
void cross_origin_row(ShellRun& run) {
  commit_frame(run, 2, "https://other.test/a");
  commit_frame(run, 3, "https://quillmere.com/sibling");
  // Counted before the foreign frame greets, so any post its traffic causes in the top-level
  // document shows up as a larger count below.
  const std::size_t top_posts = run.posts_to(1).size();
  const auto doc = run.document_of(2);
  // The page may claim any origin in its greeting: the engine's source decides.
  const auto token = greet(run, 2, *doc, "https://quillmere.com", "n-2");
  ASSERT_TRUE(token.has_value());
  send_call(run, 2, *doc, *token, 1, "plugin:app|version");
  const auto reply = reply_to(run, 2, 1);
  ASSERT_TRUE(reply.has_value()) << "no answer to the frame";
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->text, "Command plugin:app|version not allowed by ACL");
  EXPECT_TRUE(run.posts_to(3).empty()) << "something reached the sibling frame";
  EXPECT_EQ(run.posts_to(1).size(), top_posts) << "something reached the top-level document";
}

// A call made by a document that its frame has already replaced must not run. The commit, which
// names no frame and so goes to the main frame, is sent before the exit call. If the exit with
// code 7 ran, the process would end within the 2-second check.
void replaced_document_row(ShellRun& run) {
  const auto old_doc = run.document_of(1);
  ASSERT_TRUE(old_doc.has_value());
  const auto token = greet(run, 1, *old_doc, "https://quillmere.com", "n-3");
  ASSERT_TRUE(token.has_value());
  // The call is in flight while the frame commits its next document; were it admitted, the
  // program would end with 7.
  run.channel.command({{"do", "commit"}, {"uri", "https://quillmere.com/next"}});
  send_call(run, 1, *old_doc, *token, 1, "plugin:process|exit", {{"code", 7}});
  const auto reply = reply_to(run, 1, 1, 5s);
  // An empty result means the process has not exited within the 2000 ms given.
  EXPECT_EQ(run.exit_code(2000), std::nullopt) << "the replaced document's call ran";
  EXPECT_NE(run.document_of(1), old_doc);
  // A reply is not required within the 5 s. If one comes, it must be a refusal with exactly this
  // text.
  if (reply) {
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->text, "the document that made this call is gone");
  }
}

// The main frame is told to commit a foreign address. The program must cancel it: the starting
// entry is marked cancelled, the completion has success false, and the document stays the same. It
// must then pass the address to the system's default handler, which RecorderOpensHttps writes to a
// recording file.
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
  // The recorded argv is the handler's own path followed by the address, hence exactly two
  // elements with the address second.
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

// A page's request for a new window must be answered with nothing opened. The runtime logs what
// the program chose under "opens".
void new_window_row(ShellRun& run) {
  run.channel.command({{"do", "new_window"}, {"uri", "https://quillmere.com/popup"}});
  ASSERT_TRUE(run.channel.wait_for_event("new_window"));
  EXPECT_EQ(run.channel.entries("new_window").back()["opens"], "nothing");
}

void builtin_origin_row(ShellRun& run) {
  // The shipped table ends every lookup with its index page, so a missing file gets the page:
  // the 500 of a table without it cannot happen in this program (the asset handler's own tests
  // show it).
  struct Asset {
    const char* uri;
    const char* context;
  };
  const std::vector<Asset> assets = {{"http://velmar.localhost/index.html", "document"},
                                     {"http://velmar.localhost/missing/route", "script"}};
  // Carries the first response's size into the next iteration, so the missing route must return a
  // body exactly as long as the index page.
  std::optional<std::size_t> page_size;
  for (const Asset& a : assets) {
    // Counted before each command, so the wait needs one more response than before and not just
    // any response already in the log.
    const std::size_t before = run.channel.entries("response").size();
    run.channel.command({{"do", "resource"}, {"uri", a.uri}, {"context", a.context}});
    ASSERT_TRUE(run.channel.wait_for_event("response", before + 1));
    const Json r = run.channel.entries("response").back();
    EXPECT_TRUE(r["intercepted"].get<bool>()) << a.uri;
    EXPECT_EQ(r["status"], 200) << a.uri;
    EXPECT_NE(r["headers"].dump().find("\"text/html\""), std::string::npos) << r.dump();
    EXPECT_NE(r["body"].get<std::string>().find("<!doctype html>"), std::string::npos) << a.uri;
    if (page_size) {
      EXPECT_EQ(r["size"], *page_size) << "not the index page";
    }
    // Set after the comparison, so the first asset only records the size and the second is checked
    // against it.
    page_size = r["size"].get<std::size_t>();
  }
  // A shared worker's request is the built-in origin's too: nothing of it leaves the process.
  const std::size_t before = run.channel.entries("response").size();
  run.channel.command({{"do", "resource"},
                       {"uri", "http://velmar.localhost/index.html"},
                       {"context", "other"},
                       {"source", "shared_worker"}});
  ASSERT_TRUE(run.channel.wait_for_event("response", before + 1));
  EXPECT_TRUE(run.channel.entries("response").back()["intercepted"].get<bool>());
}

void process_failure_row(ShellRun& run) {
  // Rereads the reload entries on every call, so the wait predicate below sees reloads as they
  // arrive.
  const auto reloads = [&] {
    const auto all = run.channel.entries("reload");
    return static_cast<int>(all.size());
  };
  // Three failures are reloaded; the fourth shows the shell's own page and nothing more.
  for (int i = 1; i <= 3; ++i) {
    run.channel.command({{"do", "fail"}});
    // Each of the first three failures must bring exactly i reloads in total. It must also bring a
    // new document: the count waited for is i + 1 because the first page's document is already
    // logged.
    EXPECT_TRUE(run.channel.wait([&](const auto&) { return reloads() == i; })) << "failure " << i;
    ASSERT_TRUE(run.channel.wait_for_event("document", static_cast<std::size_t>(i) + 1));
  }
  run.channel.command({{"do", "fail"}});
  // The fourth failure must show the shell's own page through NavigateToString instead of
  // reloading.
  ASSERT_TRUE(run.channel.wait_for_event("navigate_to_string")) << "no page of the shell's own";
  EXPECT_NE(run.channel.entries("navigate_to_string")
                .back()["html"]
                .get<std::string>()
                .find("This page stopped working"),
            std::string::npos);
  // After the shell's page, for 3 s, no reload and no new navigation may start: the reload count
  // stays 3 and the navigation count stays at this value.
  const std::size_t navigations = run.channel.entries("navigation_starting").size();
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(reloads(), 3) << "reloaded after the shell's page";
  EXPECT_EQ(run.channel.entries("navigation_starting").size(), navigations) << "a loop";
  // A wait of 0 checks at once that the process is still running.
  EXPECT_EQ(run.exit_code(0), std::nullopt);
}

void close_box_row(ShellRun& run) {
  // Posting WM_CLOSE to the main window acts like its close box. The program must end on its own
  // within 30 s with exit code 0.
  PostMessageW(run.main_window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(run.exit_code(30000), std::optional<DWORD>(0));
}

// The page asks for a restart. A second environment entry must come from a new process, and the
// old process must exit with 0.
void restart_row(ShellRun& run) {
  const auto doc = run.document_of(1);
  ASSERT_TRUE(doc.has_value());
  const auto token = greet(run, 1, *doc, "https://quillmere.com", "n-4");
  ASSERT_TRUE(token.has_value());
  send_call(run, 1, *doc, *token, 1, "plugin:process|restart");
  // Waits up to 60 s for a second environment entry, which only the restarted process can log.
  ASSERT_TRUE(run.channel.wait_for_event("environment", 2, 60s)) << "no new process";
  EXPECT_EQ(run.exit_code(30000), std::optional<DWORD>(0));
  const Json second = run.channel.entries("environment").back();
  EXPECT_NE(second["process"], run.pid());
  // The new process's command line is split the way a Windows program parses it. Element 0 is the
  // program's path, so only the rest must equal the row's arguments. Here they are written as
  // UTF-8 bytes, and in the row as wide text with non-ASCII characters.
  const auto argv = split_command_line(second["command_line"].get<std::string>());
  ASSERT_GE(argv.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()),
            (std::vector<std::string>{"--dir", "C:\\caf\xc3\xa9 \xe2\x9c\x93"}));
}

// This row runs without the runtime installed. Its program must show a visible window titled
// "Error" from its own process, and must never have logged an environment. Closing that window
// must end the program with code 101.
void no_runtime_row(ShellRun& run) {
  HWND dialog = nullptr;
  // Up to 300 rounds of 100 ms, about 30 s. The sleep is in the increment, so it runs once more
  // after the dialog is found, before the condition ends the loop.
  for (int i = 0; i < 300 && !dialog; ++i, std::this_thread::sleep_for(100ms)) {
    std::pair<DWORD, HWND> found{run.pid(), nullptr};
    // EnumWindows needs a plain function pointer, so the lambda captures nothing. The pid to match
    // and the window found travel through LPARAM as a pair. Returning FALSE stops at the first
    // match.
    EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
          auto* f = reinterpret_cast<std::pair<DWORD, HWND>*>(lp);
          DWORD pid = 0;
          GetWindowThreadProcessId(hwnd, &pid);
          // 32 characters are enough to compare with "Error": a longer title is cut off and still
          // cannot equal it.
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
  // Posting WM_CLOSE to the dialog closes it the way its close box does.
  PostMessageW(dialog, WM_CLOSE, 0, 0);  // its close box: the same cancellation as Esc
  EXPECT_EQ(run.exit_code(30000), std::optional<DWORD>(101));
}

// What the page's callback `callback` received from the program's channel messages, in order.
std::vector<Json> received(const ShellRun& run, int frame, std::uint32_t callback) {
  // Each channel post carries its batch as a JSON string. Parsing without exceptions turns bad
  // text into a discarded value, which is_array rejects. Each batch item must be a two-element
  // array [callback, payload] for its payload to be collected.
  std::vector<Json> got;
  for (const Json& p : run.posts_to(frame)) {
    if (!is_message(p, "channel")) continue;
    const Json batch = Json::parse(p["json"]["batch"].get<std::string>(), nullptr, false);
    if (!batch.is_array()) continue;
    for (const Json& item : batch) {
      if (item.is_array() && item.size() == 2 && item[0] == callback) got.push_back(item[1]);
    }
  }
  return got;
}

// Whether the callback gets the payload (members in any order) before long.
bool receives(ShellRun& run, std::uint32_t callback, const Json& payload) {
  // Reparsing into nlohmann::json, whose objects keep their members sorted by key, makes two
  // payloads equal whatever order their members were written in.
  const auto unordered = [](const Json& v) { return nlohmann::json::parse(v.dump()); };
  // The predicate ignores the log it is given and rereads the posts to frame 1, so it passes as
  // soon as any payload the callback received matches.
  return run.channel.wait([&](const std::vector<Json>&) {
    for (const Json& e : received(run, 1, callback)) {
      if (unordered(e["payload"]) == unordered(payload)) return true;
    }
    return false;
  });
}

// Listens to event from the workbench document; the page's callback is `callback`.
void listen(ShellRun& run, std::int64_t doc, const std::string& token, int id,
            const std::string& event, std::uint32_t callback) {
  // The listener is registered on the window labelled main, with the page's callback id as
  // handler. Inside this void helper, a failing ASSERT returns only from the helper, and the
  // calling row goes on.
  send_call(run, 1, doc, token, id, "plugin:event|listen",
            {{"event", event},
             {"target", {{"kind", "Window"}, {"label", "main"}}},
             {"handler", callback}});
  const auto reply = reply_to(run, 1, id);
  ASSERT_TRUE(reply.has_value() && reply->ok) << event;
}

// The window's top-left corner in screen coordinates, in the {x, y} form that the move event and
// the outer_position reply use.
Json outer_corner(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return {{"x", r.left}, {"y", r.top}};
}

// The client area's width and height, in the form the resize event's payload has.
Json client_size(HWND hwnd) {
  const RECT r = client_of(hwnd);
  return {{"width", r.right}, {"height", r.bottom}};
}

void window_events_row(ShellRun& run) {
  const auto doc = run.document_of(1);
  ASSERT_TRUE(doc.has_value());
  const auto token = greet(run, 1, *doc, "https://quillmere.com", "n-5");
  ASSERT_TRUE(token.has_value());
  // Callback ids 7101, 7102 and 7103 stand for the resize, move and theme events, subscribed with
  // call ids 1 to 3. Call ids 4 and 5 are left for the direct queries below.
  listen(run, *doc, *token, 1, "velmar://resize", 7101);
  listen(run, *doc, *token, 2, "velmar://move", 7102);
  listen(run, *doc, *token, 3, "velmar://theme-changed", 7103);
  HWND hwnd = run.main_window();

  SetWindowPos(hwnd, nullptr, 0, 0, 1400, 950, SWP_NOMOVE | SWP_NOZORDER);
  // The expected payload is read after SetWindowPos, so it is the client size the window really
  // has after the change.
  EXPECT_TRUE(receives(run, 7101, client_size(hwnd))) << "no resize to " << client_size(hwnd);
  // SWP_NOSIZE keeps the size; only the outer corner moves, to (40, 50).
  SetWindowPos(hwnd, nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(outer_corner(hwnd), Json({{"x", 40}, {"y", 50}}));
  EXPECT_TRUE(receives(run, 7102, {{"x", 40}, {"y", 50}})) << "no move";
  send_call(run, 1, *doc, *token, 4, "plugin:window|outer_position");
  const auto where = reply_to(run, 1, 4);
  ASSERT_TRUE(where.has_value());
  EXPECT_EQ(Json::parse(where->text), Json({{"x", 40}, {"y", 50}}));

  // The user picks the dark theme for applications; the system tells every window.
  constexpr wchar_t kPersonalize[] =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  // AppsUseLightTheme set to 0 selects the dark theme for applications.
  const DWORD dark = 0;
  RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &dark,
                  sizeof dark);
  DWORD_PTR result = 0;
  // WM_SETTINGCHANGE naming ImmersiveColorSet is the notice a theme change sends. SMTO_ABORTIFHUNG
  // gives up after 5 s if the window does not answer.
  SendMessageTimeoutW(hwnd, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"),
                      SMTO_ABORTIFHUNG, 5000, &result);
  EXPECT_TRUE(receives(run, 7103, "dark")) << "no theme change";
  send_call(run, 1, *doc, *token, 5, "plugin:window|theme");
  const auto theme = reply_to(run, 1, 5);
  // Deleted before the assertion below, so a failing ASSERT cannot return first and leave the dark
  // setting in the user's registry.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
  ASSERT_TRUE(theme.has_value());
  EXPECT_EQ(theme->text, "\"dark\"");
  // Another setting changing tells nothing.
  SendMessageTimeoutW(hwnd, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                      SMTO_ABORTIFHUNG, 5000, &result);
  // Still exactly one payload for 7103: the Environment notice must not produce a second theme
  // event.
  EXPECT_EQ(received(run, 1, 7103).size(), 1u);
}

// Sorted names of every entry in the user's temporary folder, so two listings compare equal only
// if nothing was added or removed. If the folder cannot be listed, the result is empty.
std::vector<std::wstring> temporary_entries() {
  wchar_t folder[MAX_PATH + 1] = {};
  // GetTempPathW ends the path with a backslash, so appending "*" matches every entry in the
  // folder.
  GetTempPathW(MAX_PATH + 1, folder);
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((std::wstring(folder) + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    names.emplace_back(found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// TODO(menus): the page also makes a menu (plugin:menu|new, set as the window's) before it asks
// to exit, once the Windows backend has menus.
void exit_row(ShellRun& run) {
  // Listed before the page makes anything, as the baseline for the final comparison.
  const auto before = temporary_entries();
  const auto doc = run.document_of(1);
  ASSERT_TRUE(doc.has_value());
  const auto token = greet(run, 1, *doc, "https://quillmere.com", "n-6");
  ASSERT_TRUE(token.has_value());
  // What the page holds: two images, an application listener's channel, an event listener.
  int id = 1;
  for (int i = 0; i < 2; ++i) {
    send_call(run, 1, *doc, *token, id, "plugin:image|new",
              {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}});
    const auto made = reply_to(run, 1, id++);
    ASSERT_TRUE(made.has_value() && made->ok) << (made ? made->text : "no answer");
  }
  send_call(run, 1, *doc, *token, id, "plugin:app|register_listener",
            {{"event", "qm-exit"}, {"handler", "__CHANNEL__:7201"}});
  ASSERT_TRUE(reply_to(run, 1, id++).has_value());
  listen(run, *doc, *token, id++, "velmar://resize", 7202);
  send_call(run, 1, *doc, *token, id, "plugin:process|exit", {{"code", 7}});
  EXPECT_EQ(run.exit_code(30000), std::optional<DWORD>(7));
  EXPECT_EQ(temporary_entries(), before) << "something was left in the temporary folder";
}

// One test instance: its name, which is also the test's suffix, the program's command-line
// arguments, and the check to run.
struct Row {
  const char* name;
  const wchar_t* arguments;
  std::function<void(ShellRun&)> check;
  bool runtime = true;  // the stand-in installed, and the webview must be up
};

// Lets gtest print a row by its name instead of its raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

class ShellWebview : public testing::TestWithParam<Row> {};

TEST_P(ShellWebview, Row) {
  const Row& row = GetParam();
  // Created before the program starts, so nothing the program opens during the row launches a real
  // browser.
  RecorderOpensHttps handler;  // nothing the program opens may start a real browser
  ShellRun run(row.arguments, row.runtime);
  if (row.runtime) {
    // A row that needs the runtime is skipped, with its reason, when the program cannot be driven.
    // A row without the runtime always runs its check.
    if (auto why = run.not_driveable()) GTEST_SKIP() << *why;
  }
  row.check(run);
}

// The last argument names each instance after its row, so reports show names such as
// Rows/ShellWebview.Row/Start.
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
                    Row{"WindowEventsReachThePage", L"", window_events_row},
                    Row{"ExitWithPageObjectsLeavesNothing", L"", exit_row},
                    Row{"NoRuntimeShowsTheDialog", L"", no_runtime_row, false},
                    Row{"RestartKeepsArguments", L"--dir \"C:\\caf\u00e9 \u2713\"", restart_row}),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qm::windows_test
