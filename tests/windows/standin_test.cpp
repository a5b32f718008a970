// The stand-in WebView2 runtime through the real WebView2Loader.dll, driven by a small client in
// this process: how the loader finds it, asynchronous completions, the documented event order,
// frames and their messages, resource filters by request kind, process failure and new windows.
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: shlwapi.h relies on its types.
#include <shlwapi.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "com.hpp"
#include "standin_driver.hpp"
#include "test_support.hpp"

namespace qm::windows_test {
namespace {

using namespace qm::standin;
using namespace std::chrono_literals;

// Made before the first environment: the stand-in reads QM_STANDIN_DIR once.
const StandInChannel& channel() {
  // Created on first call and never destroyed, so the folder and QM_STANDIN_DIR stay valid for the
  // whole test process. Function-local static initialization runs once, even under concurrent
  // calls.
  static const StandInChannel* made = new StandInChannel();
  return *made;
}

// Drains every queued message for this thread's windows, which is how asynchronous completions and
// events are delivered here. It then sleeps 10 ms so polling loops do not spin.
void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  Sleep(10);
}

// The predicate is checked before each pump and once more after the last one. The function returns
// false only once the predicate still fails after the deadline has passed.
template <class Pred>
bool pump_until(Pred pred, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pump();
  }
  return true;
}

// Supplies the environment options the loader passes on. The arguments string comes back in the
// log's additional_browser_arguments. The target version matches kStandInVersion.
class Options final : public ComObject<StubICoreWebView2EnvironmentOptions> {
 public:
  explicit Options(std::wstring arguments) : arguments_(std::move(arguments)) {}
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* out) override {
    return co_string(arguments_, out);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* out) override { return co_string(L"", out); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* out) override {
    return co_string(L"144.0.3719.77", out);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* out) override {
    *out = FALSE;
    return S_OK;
  }

 private:
  std::wstring arguments_;
};

using CreateEnvironment =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// Loaded once per process through the static. LOAD_WITH_ALTERED_SEARCH_PATH resolves the DLL's own
// dependencies from its folder. The cast through void (*)() turns GetProcAddress's generic result
// into the typed entry point.
CreateEnvironment loader_entry() {
  static const HMODULE loader = LoadLibraryExW(sibling_program(L"WebView2Loader.dll").c_str(),
                                               nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  EXPECT_NE(loader, nullptr) << "WebView2Loader.dll is not beside the test";
  return reinterpret_cast<CreateEnvironment>(reinterpret_cast<void (*)()>(
      GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
}

// returned is the entry point's own HRESULT. completed_inline records whether the completion had
// already run when that call returned.
struct Created {
  HRESULT returned = E_FAIL;
  bool completed_inline = false;
  Ref<ICoreWebView2Environment> environment;
};

Created create_environment(const std::wstring& data_folder, const std::wstring& arguments) {
  channel();
  Created c;
  bool done = false;
  Ref<ICoreWebView2EnvironmentOptions> options(new Options(arguments));
  auto handler =
      callback<StubICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
               ICoreWebView2Environment*>([&](HRESULT result, ICoreWebView2Environment* env) {
        EXPECT_EQ(result, S_OK);
        c.environment = Ref<ICoreWebView2Environment>::share(env);
        done = true;
        return S_OK;
      });
  // A null browser folder leaves the loader to find the runtime through
  // WEBVIEW2_BROWSER_EXECUTABLE_FOLDER or the registry.
  c.returned = loader_entry()(nullptr, data_folder.c_str(), options.get(), handler.get());
  // Read before any pumping, so a completion that arrives only through the message queue leaves
  // this false.
  c.completed_inline = done;
  EXPECT_TRUE(pump_until([&] { return done; })) << "the environment never completed";
  return c;
}

// The stand-in found through WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, as every test but Lookup uses it.
Ref<ICoreWebView2Environment> environment() {
  // Set before every creation because the Lookup test clears it.
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", standin_build_folder().c_str());
  return create_environment(L"C:\\qm-data", L"--a").environment;
}

struct Page {
  HWND window = nullptr;
  Ref<ICoreWebView2Controller> controller;
  Ref<ICoreWebView2> webview;
  template <class I>
  Ref<I> as(const IID& iid) const {
    Ref<I> out;
    webview->QueryInterface(iid, reinterpret_cast<void**>(out.put()));
    return out;
  }
};

Page make_page() {
  Page p;
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"QmStandInClient";
  // Called for every page. After the first call the class already exists, so registration fails,
  // but CreateWindowExW still uses the existing class.
  RegisterClassW(&wc);
  p.window = CreateWindowExW(0, wc.lpszClassName, L"client", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                             nullptr, nullptr, wc.hInstance, nullptr);
  auto env = environment();
  bool done = false;
  auto handler =
      callback<StubICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
               ICoreWebView2Controller*>([&](HRESULT, ICoreWebView2Controller* controller) {
        p.controller = Ref<ICoreWebView2Controller>::share(controller);
        done = true;
        return S_OK;
      });
  EXPECT_EQ(env->CreateCoreWebView2Controller(p.window, handler.get()), S_OK);
  // The controller completion must also arrive later through the message queue, not inside the
  // call.
  EXPECT_FALSE(done) << "completed inline";
  EXPECT_TRUE(pump_until([&] { return done; }));
  p.controller->get_CoreWebView2(p.webview.put());
  return p;
}

// Navigates the main frame and waits for NavigationCompleted.
void load(const Page& p, const wchar_t* uri) {
  // The log keeps every test's entries, so the count taken before navigating sets the target at
  // one more completion.
  const std::size_t before = channel().entries("navigation_completed").size();
  p.webview->Navigate(uri);
  EXPECT_TRUE(channel().wait_for_event("navigation_completed", before + 1, 20s, pump));
}

// The user data folder contains a non-ASCII character, which the log must show as UTF-8 (C3 BC).
// The arguments contain quotes and a space, which must pass through unchanged.
TEST(Lookup, LoaderFindsTheStandInThroughTheRegistryAndCompletesLater) {
  // Only the registry names the runtime here: its own ClientState value and folder.
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
  InstalledStandIn installed;
  const Created c = create_environment(L"C:\\qm-data\\\u00fcser", L"--x \"y z\"");
  EXPECT_EQ(c.returned, S_OK);
  EXPECT_FALSE(c.completed_inline) << "the completion ran inside the call";
  ASSERT_TRUE(c.environment);
  LPWSTR version = nullptr;
  c.environment->get_BrowserVersionString(&version);
  EXPECT_EQ(take_string(version), utf8(kStandInVersion));
  const auto env = channel().entries("environment");
  ASSERT_FALSE(env.empty());
  EXPECT_EQ(env.back()["user_data_folder"], "C:\\qm-data\\\xc3\xbcser");
  EXPECT_EQ(env.back()["additional_browser_arguments"], "--x \"y z\"");
  EXPECT_EQ(env.back()["module"],
            utf8(installed.folder()) + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

TEST(Engine, NavigationEventsInTheDocumentedOrderAndACancelledOneCommitsNothing) {
  Page p = make_page();
  std::vector<std::string> events;
  bool cancel_foreign = true;
  EventRegistrationToken token{};
  p.webview->add_NavigationStarting(
      callback<StubICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
               ICoreWebView2NavigationStartingEventArgs*>(
          [&](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            LPWSTR uri = nullptr;
            args->get_Uri(&uri);
            const std::string u = take_string(uri);
            events.push_back("starting " + u);
            // Only navigations to the foreign site are cancelled. The first navigation to
            // workbench.test must go through.
            if (cancel_foreign && u.starts_with("https://foreign.test/")) args->put_Cancel(TRUE);
            return S_OK;
          })
          .get(),
      &token);
  p.webview->add_SourceChanged(callback<StubICoreWebView2SourceChangedEventHandler, ICoreWebView2*,
                                        ICoreWebView2SourceChangedEventArgs*>([&](auto, auto) {
                                 events.push_back("source");
                                 return S_OK;
                               }).get(),
                               &token);
  p.webview->add_ContentLoading(
      callback<StubICoreWebView2ContentLoadingEventHandler, ICoreWebView2*,
               ICoreWebView2ContentLoadingEventArgs*>([&](auto, auto) {
        events.push_back("content");
        return S_OK;
      }).get(),
      &token);
  // DOMContentLoaded is only available on ICoreWebView2_2, hence the query.
  p.as<ICoreWebView2_2>(IID_ICoreWebView2_2)
      ->add_DOMContentLoaded(callback<StubICoreWebView2DOMContentLoadedEventHandler, ICoreWebView2*,
                                      ICoreWebView2DOMContentLoadedEventArgs*>([&](auto, auto) {
                               events.push_back("dom");
                               return S_OK;
                             }).get(),
                             &token);
  p.webview->add_NavigationCompleted(
      callback<StubICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
               ICoreWebView2NavigationCompletedEventArgs*>(
          [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
            BOOL ok = FALSE;
            args->get_IsSuccess(&ok);
            events.push_back(ok ? "completed" : "failed");
            return S_OK;
          })
          .get(),
      &token);

  // Settings and scripts as a shell sets them; both reach the log in order.
  Ref<ICoreWebView2Settings> settings;
  p.webview->get_Settings(settings.put());
  BOOL value = FALSE;
  settings->get_IsStatusBarEnabled(&value);
  // The runtime's default must be TRUE before the change below is logged as a setting event.
  EXPECT_TRUE(value) << "the runtime's default";
  settings->put_IsStatusBarEnabled(FALSE);
  std::vector<std::wstring> ids;
  // Each script's id arrives through a completion. The expected ids are "1" and "2", in the order
  // the scripts were added.
  for (const wchar_t* script : {L"first()", L"second()"}) {
    p.webview->AddScriptToExecuteOnDocumentCreated(
        script, callback<StubICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                         HRESULT, LPCWSTR>([&](HRESULT, LPCWSTR id) {
                  ids.emplace_back(id);
                  return S_OK;
                }).get());
  }
  EXPECT_TRUE(ids.empty()) << "script completions ran inline";
  p.controller->put_Bounds({0, 0, 640, 480});

  p.webview->Navigate(L"https://workbench.test/?desktop=1");
  // Navigate only starts the navigation; every event must wait for pumping.
  EXPECT_TRUE(events.empty()) << "events raised inside Navigate";
  // Waits until the last recorded event is "completed", which ends a successful navigation.
  ASSERT_TRUE(pump_until([&] { return !events.empty() && events.back() == "completed"; }));
  EXPECT_EQ(events, (std::vector<std::string>{"starting https://workbench.test/?desktop=1",
                                              "source", "content", "dom", "completed"}));
  EXPECT_EQ(ids, (std::vector<std::wstring>{L"1", L"2"}));

  const auto scripts = channel().entries("script");
  ASSERT_GE(scripts.size(), 2u);
  EXPECT_EQ(scripts[scripts.size() - 2]["script"], "first()");
  EXPECT_EQ(scripts.back()["script"], "second()");
  const auto docs = channel().entries("document");
  ASSERT_FALSE(docs.empty());
  EXPECT_EQ(docs.back()["uri"], "https://workbench.test/?desktop=1");
  // The document entry lists the ids of the scripts that ran for it, in registration order.
  EXPECT_EQ(docs.back()["scripts"], Json::array({"1", "2"}));
  EXPECT_EQ(channel().entries("setting").back()["name"], "IsStatusBarEnabled");
  EXPECT_EQ(channel().entries("bounds").back()["rect"]["right"], 640);

  // The page follows a link to a foreign site; the client cancels it.
  events.clear();
  // The commit command stands for a navigation the page starts on its own. It still raises
  // NavigationStarting, which the handler above cancels.
  const std::size_t documents = channel().entries("document").size();
  channel().command({{"do", "commit"}, {"uri", "https://foreign.test/x"}});
  // Exactly two events are expected: the start, then a failed completion from the cancellation.
  ASSERT_TRUE(pump_until([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"starting https://foreign.test/x", "failed"}));
  // A cancelled navigation creates no document and leaves Source at the earlier page.
  EXPECT_EQ(channel().entries("document").size(), documents);
  LPWSTR source = nullptr;
  p.webview->get_Source(&source);
  EXPECT_EQ(take_string(source), "https://workbench.test/?desktop=1");
  DestroyWindow(p.window);
}

TEST(Engine, FrameMessagesReachTheirFrameAndAnswersReachTheDocumentThere) {
  Page p = make_page();
  load(p, L"https://workbench.test/");
  std::vector<std::string> order;
  std::vector<std::string> top_messages;
  std::vector<std::pair<std::string, std::string>> frame_messages;  // source, json
  Ref<ICoreWebView2Frame> frame;
  EventRegistrationToken token{};
  p.webview->add_WebMessageReceived(
      callback<StubICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
               ICoreWebView2WebMessageReceivedEventArgs*>(
          [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            LPWSTR json = nullptr;
            args->get_WebMessageAsJson(&json);
            top_messages.push_back(take_string(json));
            return S_OK;
          })
          .get(),
      &token);
  // Handlers for each frame are registered inside FrameCreated, before any of that frame's own
  // events can arrive. frame keeps the most recently created frame.
  p.as<ICoreWebView2_4>(IID_ICoreWebView2_4)
      ->add_FrameCreated(
          callback<StubICoreWebView2FrameCreatedEventHandler, ICoreWebView2*,
                   ICoreWebView2FrameCreatedEventArgs*>([&](ICoreWebView2*,
                                                            ICoreWebView2FrameCreatedEventArgs*
                                                                args) {
            order.push_back("created");
            args->get_Frame(frame.put());
            Ref<ICoreWebView2Frame2> frame2;
            frame->QueryInterface(IID_ICoreWebView2Frame2, reinterpret_cast<void**>(frame2.put()));
            EventRegistrationToken t{};
            frame2->add_NavigationStarting(
                callback<StubICoreWebView2FrameNavigationStartingEventHandler, ICoreWebView2Frame*,
                         ICoreWebView2NavigationStartingEventArgs*>([&](auto, auto) {
                  order.push_back("frame starting");
                  return S_OK;
                }).get(),
                &t);
            frame2->add_WebMessageReceived(
                callback<StubICoreWebView2FrameWebMessageReceivedEventHandler, ICoreWebView2Frame*,
                         ICoreWebView2WebMessageReceivedEventArgs*>(
                    [&](ICoreWebView2Frame*, ICoreWebView2WebMessageReceivedEventArgs* m) {
                      LPWSTR source = nullptr, json = nullptr;
                      m->get_Source(&source);
                      m->get_WebMessageAsJson(&json);
                      frame_messages.emplace_back(take_string(source), take_string(json));
                      return S_OK;
                    })
                    .get(),
                &t);
            frame->add_Destroyed(callback<StubICoreWebView2FrameDestroyedEventHandler,
                                          ICoreWebView2Frame*, IUnknown*>([&](auto, auto) {
                                   order.push_back("destroyed");
                                   return S_OK;
                                 }).get(),
                                 &t);
            return S_OK;
          }).get(),
          &token);

  const std::size_t completed = channel().entries("navigation_completed").size();
  // Committing in frame 2, rather than the main frame 1 that load uses, creates a child frame.
  // That raises FrameCreated and then the frame's own NavigationStarting.
  channel().command({{"do", "commit"}, {"frame", 2}, {"uri", "https://other.test/a"}});
  ASSERT_TRUE(channel().wait_for_event("navigation_completed", completed + 1, 20s, pump));
  EXPECT_EQ(order, (std::vector<std::string>{"created", "frame starting"}));
  // The id of the child frame's current document, used to check where later posts and messages
  // belong.
  const std::int64_t first_doc = channel().entries("document").back()["document"];

  channel().command({{"do", "message"}, {"frame", 2}, {"json", {{"cmd", "x"}}}});
  ASSERT_TRUE(pump_until([&] { return frame_messages.size() == 1; }));
  EXPECT_EQ(frame_messages[0],
            std::make_pair(std::string("https://other.test/a"), std::string("{\"cmd\":\"x\"}")));
  EXPECT_TRUE(top_messages.empty()) << "a frame's message reached the top-level handler";

  Ref<ICoreWebView2Frame2> frame2;
  frame->QueryInterface(IID_ICoreWebView2Frame2, reinterpret_cast<void**>(frame2.put()));
  EXPECT_EQ(frame2->PostWebMessageAsJson(L"{\"answer\":1}"), S_OK);
  // Text that is not valid JSON is rejected with E_INVALIDARG.
  EXPECT_EQ(frame2->PostWebMessageAsJson(L"{not json"), E_INVALIDARG);
  auto posts = channel().entries("post");
  ASSERT_FALSE(posts.empty());
  EXPECT_EQ(posts.back()["frame"], 2);
  // The post is logged against frame 2 and the document that was current when it was sent.
  EXPECT_EQ(posts.back()["document"], first_doc);
  EXPECT_EQ(posts.back()["json"], Json({{"answer", 1}}));

  // The frame moves on; a message the old document sent arrives after that.
  channel().command({{"do", "commit"}, {"frame", 2}, {"uri", "https://other.test/b"}});
  // The commit command is sent before this one, so the message comes from a document that is no
  // longer current. Its source is still that document's URI, /a.
  channel().command({{"do", "message"}, {"frame", 2}, {"document", first_doc}, {"json", 7}});
  ASSERT_TRUE(pump_until([&] { return frame_messages.size() == 2; }));
  EXPECT_EQ(frame_messages[1].first, "https://other.test/a");
  frame2->PostWebMessageAsJson(L"8");
  // A post made now goes to the document for /b, so its document id differs.
  EXPECT_NE(channel().entries("post").back()["document"], first_doc);

  // A new top-level document takes the frame with it.
  load(p, L"https://workbench.test/again");
  // A new top-level document destroys the child frame. Destroyed must be the last event recorded
  // for it, IsDestroyed must report TRUE, and posts to it must fail.
  EXPECT_EQ(order.back(), "destroyed");
  BOOL destroyed = FALSE;
  frame->IsDestroyed(&destroyed);
  EXPECT_TRUE(destroyed);
  EXPECT_NE(frame2->PostWebMessageAsJson(L"9"), S_OK);
  DestroyWindow(p.window);
}

TEST(Engine, ResourceRequestsReachTheFiltersTheirKindAllowsAndTheResponseIsLogged) {
  Page p = make_page();
  load(p, L"https://workbench.test/");
  // A child frame is committed and its document entry awaited, so requests from frame 2 have a
  // document to come from.
  channel().command({{"do", "commit"}, {"frame", 2}, {"uri", "https://other.test/"}});
  ASSERT_TRUE(channel().wait(
      [](const std::vector<Json>& all) {
        return std::any_of(all.begin(), all.end(), [](const Json& e) {
          return e["event"] == "document" && e["uri"] == "https://other.test/";
        });
      },
      20s, pump));
  Ref<ICoreWebView2Environment> env;
  p.as<ICoreWebView2_2>(IID_ICoreWebView2_2)->get_Environment(env.put());
  Ref<ICoreWebView2Deferral> held;
  bool defer_next = false;
  EventRegistrationToken token{};
  p.webview->add_WebResourceRequested(
      callback<StubICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
               ICoreWebView2WebResourceRequestedEventArgs*>(
          [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            // Five bytes, the length of "hello" without the terminating null that also appears in
            // the response's body field.
            static const char kBody[] = "hello";
            // Every intercepted request gets a 404 response with two headers and this body.
            Ref<IStream> body(SHCreateMemStream(reinterpret_cast<const BYTE*>(kBody), 5));
            Ref<ICoreWebView2WebResourceResponse> response;
            env->CreateWebResourceResponse(body.get(), 404, L"Not Found",
                                           L"Content-Type: text/plain\r\nX-A: 1", response.put());
            args->put_Response(response.get());
            // A deferral is taken only when a test step asks for one; held keeps it until the test
            // completes it.
            if (defer_next) args->GetDeferral(held.put());
            return S_OK;
          })
          .get(),
      &token);
  // The older filter without request source kinds. According to the table below, it reaches only
  // document requests from the main frame.
  p.webview->AddWebResourceRequestedFilter(L"http://velmar.localhost/*",
                                           COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);

  struct Case {
    int frame;
    const char* source;
    // The expected interception with only the older filter: requests from the main frame's
    // document only.
    bool legacy_reaches;  // with AddWebResourceRequestedFilter only
  };
  const std::vector<Case> cases = {{1, "document", true},
                                   {2, "document", false},
                                   {1, "shared_worker", false},
                                   {1, "service_worker", false}};
  // Sends one image request for each case and waits for that request's response entry. The before
  // count ensures the entry read is the new one and not an earlier one.
  auto request_all = [&] {
    std::vector<bool> intercepted;
    for (const Case& c : cases) {
      const std::size_t before = channel().entries("response").size();
      channel().command({{"do", "resource"},
                         {"frame", c.frame},
                         {"uri", "http://velmar.localhost/a.png"},
                         {"context", "image"},
                         {"source", c.source}});
      EXPECT_TRUE(channel().wait_for_event("response", before + 1, 20s, pump));
      intercepted.push_back(channel().entries("response").back()["intercepted"].get<bool>());
    }
    return intercepted;
  };
  EXPECT_EQ(request_all(), (std::vector<bool>{true, false, false, false}));
  p.as<ICoreWebView2_22>(IID_ICoreWebView2_22)
      ->AddWebResourceRequestedFilterWithRequestSourceKinds(
          L"http://velmar.localhost/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
          COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
  // After the filter that includes every request source kind, every case is intercepted.
  EXPECT_EQ(request_all(), (std::vector<bool>{true, true, true, true}));
  const Json last = channel().entries("response").back();
  EXPECT_EQ(last["status"], 404);
  EXPECT_EQ(last["reason"], "Not Found");
  // The header text is split at CRLF and at ": " into name and value pairs, which keep their
  // order.
  EXPECT_EQ(last["headers"], Json::parse(R"([["Content-Type","text/plain"],["X-A","1"]])"));
  EXPECT_EQ(last["body"], "hello");
  EXPECT_EQ(last["context"], "image");

  // A deferred request is answered when the deferral completes, and holds later events.
  defer_next = true;
  const std::size_t before = channel().entries("response").size();
  channel().command(
      {{"do", "resource"}, {"uri", "http://velmar.localhost/b"}, {"context", "fetch"}});
  // The report command is queued behind the deferred request, so it shows whether later commands
  // wait.
  channel().command({{"do", "report"}});
  ASSERT_TRUE(pump_until([&] { return static_cast<bool>(held); }));
  for (int i = 0; i < 20; ++i) pump();
  EXPECT_EQ(channel().entries("response").size(), before);
  EXPECT_TRUE(channel().entries("report").empty()) << "a later command ran before the answer";
  held->Complete();
  // Completing the deferral sends the response and then lets the queued report run.
  ASSERT_TRUE(channel().wait_for_event("report", 1, 20s, pump));
  EXPECT_EQ(channel().entries("response").size(), before + 1);
  DestroyWindow(p.window);
}

TEST(Engine, ProcessFailureIsReportedAndNewWindowsOpenOnlyWhenNotHandled) {
  Page p = make_page();
  load(p, L"https://workbench.test/");
  std::optional<COREWEBVIEW2_PROCESS_FAILED_KIND> failed;
  EventRegistrationToken token{};
  // The handler records the failure kind and reloads. The reload is what produces the new document
  // awaited below.
  p.webview->add_ProcessFailed(
      callback<StubICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
               ICoreWebView2ProcessFailedEventArgs*>(
          [&](ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            args->get_ProcessFailedKind(&kind);
            failed = kind;
            sender->Reload();
            return S_OK;
          })
          .get(),
      &token);
  const std::size_t documents = channel().entries("document").size();
  channel().command({{"do", "fail"}, {"kind", "render_process_exited"}});
  ASSERT_TRUE(channel().wait_for_event("document", documents + 1, 20s, pump));
  EXPECT_EQ(failed, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  // The latest navigation_starting entry must come from that reload and not from a new navigation.
  EXPECT_EQ(channel().entries("navigation_starting").back()["kind"], "reload");
  EXPECT_EQ(channel().entries("document").back()["uri"], "https://workbench.test/");

  channel().command({{"do", "new_window"}, {"uri", "https://x.test/"}});
  // With no NewWindowRequested handler, the runtime opens its own window. The absolute counts 1
  // and 2 assume no new_window entries were logged earlier in this process's channel.
  ASSERT_TRUE(channel().wait_for_event("new_window", 1, 20s, pump));
  EXPECT_EQ(channel().entries("new_window").back()["opens"], "runtime_window");
  p.webview->add_NewWindowRequested(
      callback<StubICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
               ICoreWebView2NewWindowRequestedEventArgs*>(
          [&](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            // Setting Handled tells the runtime not to open a window itself, so the next request
            // logs "nothing".
            args->put_Handled(TRUE);
            return S_OK;
          })
          .get(),
      &token);
  channel().command({{"do", "new_window"}, {"uri", "https://x.test/"}});
  ASSERT_TRUE(channel().wait_for_event("new_window", 2, 20s, pump));
  EXPECT_EQ(channel().entries("new_window").back()["opens"], "nothing");
  DestroyWindow(p.window);
}

}  // namespace
}  // namespace qm::windows_test
