/*
 * Hosts a WebView2 webview inside a top-level window and drives the runtime's asynchronous
 * start-up. make_webview loads the loader, builds a WebviewHost that subclasses the window, and
 * requests the environment; each later step runs from the previous step's completion handler. The
 * order is environment, then controller, then settings and event handlers, then each start-up
 * script in turn, and only then the first navigation. Every handler captures a shared HostRef
 * whose pointer the destructor clears, so answers that arrive after the host is gone do nothing.
 * Failures after start returns end the process through fail_startup, while the subclass keeps the
 * webview's bounds, visibility and focus in step with the window.
 */
#include "shell/win32/webview2_host.hpp"

#include <commctrl.h>
#include <shlwapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "config/constants.hpp"
#include "platform/windows/win32/known_folders.hpp"
#include "shell/core/crash_page.hpp"
#include "shell/core/devtools.hpp"
#include "shell/core/reload_budget.hpp"
#include "shell/core/top_level_navigation.hpp"
#include "shell/core/webview_profile.hpp"
#include "shell/win32/webview2_bridge.hpp"
#include "shell/win32/webview2_environment.hpp"
#include "shell/win32/webview2_page_script.hpp"

namespace qm::shell::win32 {

namespace {

using platform::windows::to_utf8;
using platform::windows::to_wide;

// The same id must be given when the subclass is removed.
constexpr UINT_PTR kSubclassId = 0x5157;  // the host's subclass of its window

// Start-up's end when the runtime refuses later, on the window thread, as app/fatal reports it.
[[noreturn]] void fail_startup(const std::string& why) {
  // The line is flushed by hand before _Exit, because _Exit ends the process without destructors
  // or atexit handlers, so nothing of the half-built host is torn down.
  const std::string line = std::string(config::kLogPrefix) +
                           " fatal: Failed to setup app: cannot create the webview: " + why + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::_Exit(101);
}

// An App window's text is appended to the built-in origin. Every other kind is used as it stands.
std::string first_address(const config::WindowSettings& s) {
  if (s.url.kind == config::WindowUrl::Kind::App) {
    return std::string(config::kBuiltinWindowsOrigin) + s.url.text;
  }
  return s.url.text;
}

// Any other status gets an empty reason phrase, but the status number itself still goes into the
// response.
const char* reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "";
  }
}

class WebviewHost;

// What the runtime's late answers reach: the host while it lives.
struct HostRef {
  // Cleared by the host's destructor. Every runtime callback checks it before touching the host,
  // because handlers registered with the runtime can be invoked after the host is gone.
  WebviewHost* host = nullptr;
};

class WebviewHost final : public WindowContent {
 public:
  // The window label serves as both the window and the webview label of the bridge. The subclass
  // is installed at once, so destroy and size messages reach the host before the controller
  // exists; each of those handlers checks controller_ first.
  WebviewHost(HWND hwnd, const config::WindowSettings& s, const WebviewShared& shared)
      : hwnd_(hwnd),
        settings_(s),
        shared_(shared),
        ref_(std::make_shared<HostRef>(HostRef{this})),
        bridge_(s.label, s.label, *shared.dispatcher, shared.post) {
    SetWindowSubclass(hwnd_, subclass_proc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  }

  // Clearing the reference first turns any late completion into a no-op. The subclass is removed
  // here only if the window still exists, because WM_DESTROY already removed it and nulled hwnd_.
  ~WebviewHost() override {
    ref_->host = nullptr;
    if (hwnd_) RemoveWindowSubclass(hwnd_, subclass_proc, kSubclassId);
    close();
  }

  // Only requests environment creation, so success means the request was accepted; everything
  // after reaches the host through environment_ready. The data folder is built from the local
  // application-data folder, the app identifier and the window's data directory.
  std::expected<void, std::string> start(CreateEnvironment create) {
    auto local = platform::windows::local_app_data_folder();
    if (!local)
      return std::unexpected("the local application-data folder: " + local.error().display());
    const std::wstring folder =
        to_wide(core::webview_data_folder(*local, shared_.identifier, settings_.data_directory));
    auto options = make_environment_options(core::browser_arguments(settings_));
    auto ref = ref_;
    const HRESULT hr =
        create(nullptr, folder.c_str(), options.get(),
               make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                   IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                   [ref](HRESULT result, ICoreWebView2Environment* env) {
                     if (ref->host) ref->host->environment_ready(result, env);
                     return S_OK;
                   })
                   .get());
    if (FAILED(hr)) return std::unexpected(hresult_text(hr));
    return {};
  }

  std::size_t release_resources() override {
    // Returns how many entries the page's resource table held before it was emptied.
    const std::size_t held = bridge_.resources()->size();
    bridge_.resources()->clear();
    return held;
  }

  std::optional<RECT> bounds() const override {
    RECT r{};
    // No bounds before the controller exists or when the runtime cannot report them.
    if (!controller_ || FAILED(controller_->get_Bounds(&r))) return std::nullopt;
    return r;
  }

  bool devtools() const override { return core::devtools_enabled(settings_); }

  void open_devtools() override {
    if (webview_) webview_->OpenDevToolsWindow();
  }

  // The command is one of the menus' fixed names, never page text.
  void run_editing_command(std::string_view command) override {
    if (!webview_) return;
    const std::string script = "document.execCommand('" + std::string(command) + "')";
    // No completion handler is given, since the command's result is not used.
    webview_->ExecuteScript(to_wide(script).c_str(), nullptr);
  }

 private:
  static LRESULT CALLBACK subclass_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                        DWORD_PTR data) {
    // data is the this pointer passed to SetWindowSubclass in the constructor.
    auto* self = reinterpret_cast<WebviewHost*>(data);
    switch (msg) {
      case WM_DESTROY:
        // The window's own handler may end the host: nothing of it is touched after.
        RemoveWindowSubclass(hwnd, subclass_proc, kSubclassId);
        // With hwnd_ null, a later environment_ready returns without creating a controller, and
        // controller_ready closes the controller it receives.
        self->hwnd_ = nullptr;
        self->close();
        return DefSubclassProc(hwnd, msg, wp, lp);
      case WM_SIZE:
        if (self->controller_) {
          // A minimised window's webview stops drawing; restored, it takes the client area again.
          self->controller_->put_IsVisible(wp == SIZE_MINIMIZED ? FALSE : TRUE);
          if (wp != SIZE_MINIMIZED) self->fit();
        }
        break;
      case WM_MOVE:
      case WM_MOVING:
        // A move leaves the client size unchanged, so only the runtime is told and fit is not
        // needed.
        if (self->controller_) self->controller_->NotifyParentWindowPositionChanged();
        break;
      case WM_SETFOCUS:
        if (self->controller_) {
          self->controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        }
        break;
      case WM_DPICHANGED: {
        // The window's own handler runs first, because it may resize the window for the new DPI;
        // fit then reads the resulting client area.
        const LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
        self->fit();
        return r;
      }
      default:
        break;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
  }

  // Calling it again only resets pointers that are already null, so both WM_DESTROY and the
  // destructor can call it.
  void close() {
    if (controller_) controller_->Close();
    controller_ = nullptr;
    webview_ = nullptr;
  }

  void fit() {
    // The webview fills the whole client area. Nothing happens before the controller exists or
    // after the window is gone.
    if (!controller_ || !hwnd_) return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    controller_->put_Bounds(client);
  }

  void environment_ready(HRESULT result, ICoreWebView2Environment* env) {
    // A success code with a null environment is reported as E_POINTER.
    if (FAILED(result) || !env) fail_startup(hresult_text(FAILED(result) ? result : E_POINTER));
    // The window may have been destroyed while the runtime was starting; in that case the
    // environment is dropped and no controller is requested.
    if (!hwnd_) return;
    environment_ = ComPtr<ICoreWebView2Environment>(env);
    auto ref = ref_;
    const HRESULT hr = env->CreateCoreWebView2Controller(
        hwnd_, make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                   IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                   [ref](HRESULT r, ICoreWebView2Controller* controller) {
                     if (ref->host) ref->host->controller_ready(r, controller);
                     return S_OK;
                   })
                   .get());
    if (FAILED(hr)) fail_startup(hresult_text(hr));
  }

  void controller_ready(HRESULT result, ICoreWebView2Controller* controller) {
    if (FAILED(result) || !controller)
      fail_startup(hresult_text(FAILED(result) ? result : E_POINTER));
    // The window is already gone, so the new controller is closed at once instead of being kept.
    if (!hwnd_) {
      controller->Close();
      return;
    }
    controller_ = ComPtr<ICoreWebView2Controller>(controller);
    if (FAILED(controller->get_CoreWebView2(webview_.put())) || !webview_) {
      fail_startup("the runtime made no webview");
    }
    fit();
    // A window created minimised keeps its webview hidden until WM_SIZE restores it.
    controller_->put_IsVisible(IsIconic(hwnd_) ? FALSE : TRUE);
    if (const HRESULT hr = configure(); FAILED(hr)) fail_startup(hresult_text(hr));
    offer_keys_to_menus();
    if (settings_.focus) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    // The bridge object first, then the services' scripts in registration order; the first
    // navigation only once all of them are registered, so that its document has them too.
    std::vector<std::wstring> scripts{to_wide(bridge_init_script())};
    for (const auto& script : shared_.services->init_scripts()) {
      scripts.push_back(to_wide(script.source));
    }
    // The chain starts at index 0. The vector is shared so that every completion handler keeps it
    // alive until the last script is registered.
    add_scripts(std::make_shared<std::vector<std::wstring>>(std::move(scripts)), 0);
  }

  // Settings come first, then the event handlers, then the built-in origin, then the bridge; the
  // first failing step's HRESULT is returned, and controller_ready ends start-up on it. Every
  // token is written to one local and none are kept, so these handlers stay for the webview's
  // life.
  HRESULT configure() {
    ComPtr<ICoreWebView2Settings> settings;
    HRESULT hr = webview_->get_Settings(settings.put());
    if (FAILED(hr)) return hr;
    settings->put_AreDevToolsEnabled(core::devtools_enabled(settings_) ? TRUE : FALSE);
    settings->put_AreDefaultContextMenusEnabled(TRUE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsZoomControlEnabled(settings_.zoom_hotkeys_enabled ? TRUE : FALSE);
    settings->put_IsScriptEnabled(settings_.javascript_disabled ? FALSE : TRUE);
    settings->put_IsWebMessageEnabled(TRUE);
    // Pinch zoom exists only on a later settings interface. A runtime without it skips the
    // setting, and the user agent below is skipped the same way.
    if (auto s5 = settings.as<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) {
      s5->put_IsPinchZoomEnabled(settings_.zoom_hotkeys_enabled ? TRUE : FALSE);
    }
    if (settings_.user_agent) {
      if (auto s2 = settings.as<ICoreWebView2Settings2>(IID_ICoreWebView2Settings2)) {
        s2->put_UserAgent(to_wide(*settings_.user_agent).c_str());
      }
    }

    auto ref = ref_;
    EventRegistrationToken token;
    hr = webview_->add_NavigationStarting(
        make_handler<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler,
            [ref](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
              if (ref->host) ref->host->navigation_starting(args);
              return S_OK;
            })
            .get(),
        &token);
    if (FAILED(hr)) return hr;
    // Every new-window request is handled by opening nothing: without a handler the runtime
    // would open a window of its own. Links meant for new windows go through the link-click
    // script.
    hr = webview_->add_NewWindowRequested(
        make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
            IID_ICoreWebView2NewWindowRequestedEventHandler,
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
              args->put_Handled(TRUE);
              return S_OK;
            })
            .get(),
        &token);
    if (FAILED(hr)) return hr;
    hr = webview_->add_ProcessFailed(
        make_handler<ICoreWebView2ProcessFailedEventHandler>(
            IID_ICoreWebView2ProcessFailedEventHandler,
            [ref](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
              if (ref->host) ref->host->process_failed(args);
              return S_OK;
            })
            .get(),
        &token);
    if (FAILED(hr)) return hr;
    // The page's event listeners go with it, as its objects do.
    hr = webview_->add_ContentLoading(
        make_handler<ICoreWebView2ContentLoadingEventHandler>(
            IID_ICoreWebView2ContentLoadingEventHandler,
            [ref](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
              // page_gone is optional. It is called with the window's label each time new content
              // starts loading, the first load included.
              if (ref->host && ref->host->shared_.page_gone)
                ref->host->shared_.page_gone(ref->host->settings_.label);
              return S_OK;
            })
            .get(),
        &token);
    if (FAILED(hr)) return hr;
    if (hr = serve_builtin_origin(); FAILED(hr)) return hr;
    return bridge_.attach(webview_.get());
  }

  HRESULT serve_builtin_origin() {
    const std::wstring filter = to_wide(std::string(config::kBuiltinWindowsOrigin) + "/*");
    // Every request source (documents, frames of other origins, workers): the origin is ours
    // and none of its requests may reach the network.
    if (auto v22 = webview_.as<ICoreWebView2_22>(IID_ICoreWebView2_22)) {
      const HRESULT hr = v22->AddWebResourceRequestedFilterWithRequestSourceKinds(
          filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
          COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
      if (FAILED(hr)) return hr;
    } else {
      return E_NOINTERFACE;  // an older runtime would let other frames' requests out
    }
    auto ref = ref_;
    EventRegistrationToken token;
    return webview_->add_WebResourceRequested(
        make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [ref](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
              if (ref->host) ref->host->resource_requested(args);
              return S_OK;
            })
            .get(),
        &token);
  }

  void resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    // Without the environment no response object can be made, so the request is left as it came.
    if (FAILED(args->get_Request(request.put())) || !request || !environment_) return;
    BuiltinRequest req;
    LPWSTR text = nullptr;
    if (SUCCEEDED(request->get_Uri(&text))) req.uri = take_string(text);
    text = nullptr;
    if (SUCCEEDED(request->get_Method(&text))) req.method = take_string(text);
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    ComPtr<ICoreWebView2HttpHeadersCollectionIterator> it;
    if (SUCCEEDED(request->get_Headers(headers.put())) && headers &&
        SUCCEEDED(headers->GetIterator(it.put())) && it) {
      BOOL has = FALSE;
      // The loop stops on the first failure or when MoveNext reports no further header. A header
      // that cannot be read is skipped.
      while (SUCCEEDED(it->get_HasCurrentHeader(&has)) && has) {
        LPWSTR name = nullptr, value = nullptr;
        if (SUCCEEDED(it->GetCurrentHeader(&name, &value))) {
          req.headers.emplace_back(take_string(name), take_string(value));
        }
        BOOL next = FALSE;
        if (FAILED(it->MoveNext(&next)) || !next) break;
      }
    }
    // The handler's own address check: an address the filter let through that is not of the
    // built-in origin is answered all the same, never sent out.
    const BuiltinResponse response = (*shared_.builtin)(req);
    std::string head;
    // Headers are joined with CRLF and the trailing pair removed, so a single Content-Type:
    // text/html header gives exactly that text without a line end.
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    if (!head.empty()) head.resize(head.size() - 2);
    // SHCreateMemStream copies the body into the new stream.
    ComPtr<IStream> body;
    *body.put() = SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()),
                                    static_cast<UINT>(response.body.size()));
    ComPtr<ICoreWebView2WebResourceResponse> answer;
    if (SUCCEEDED(environment_->CreateWebResourceResponse(
            body.get(), response.status, to_wide(reason_phrase(response.status)).c_str(),
            to_wide(head).c_str(), answer.put()))) {
      // The response is set only when CreateWebResourceResponse succeeded.
      args->put_Response(answer.get());
    }
  }

  void navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Uri(&uri))) return;
    const std::string address = take_string(uri);
    // Each top-level navigation, the first Navigate included, is checked against the services for
    // this window's label; a refused address is cancelled.
    const bool allow = core::allow_top_level_navigation(
        *shared_.services, WebviewRef{settings_.label, settings_.label}, address);
    if (!allow) args->put_Cancel(TRUE);
  }

  // Keys typed into the page go to the runtime's window, never through our message loop: the
  // runtime hands over those that may be shortcuts, and the menus' accelerators get them here.
  // A runtime that cannot tell us leaves the menus to be used with the mouse.
  void offer_keys_to_menus() {
    // The accelerator callback is optional. Without it no handler is registered, and keys stay
    // with the page.
    if (!shared_.accelerator) return;
    auto ref = ref_;
    EventRegistrationToken token;
    controller_->add_AcceleratorKeyPressed(
        make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
            IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
            [ref](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
              if (ref->host) ref->host->accelerator_key(args);
              return S_OK;
            })
            .get(),
        &token);
  }

  void accelerator_key(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
    COREWEBVIEW2_KEY_EVENT_KIND kind{};
    UINT key = 0;
    INT lparam = 0;
    if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key)) ||
        FAILED(args->get_KeyEventLParam(&lparam)) || !hwnd_) {
      return;
    }
    const bool system = kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
    // Only key-down and system-key-down events are offered to the menus; key-up and every other
    // kind go to the page untouched.
    if (!system && kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN) return;
    const UINT message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
    // A MSG is built as if the key had come through the message loop to this window, so the
    // accelerator function can translate it as usual; the point stays zero.
    MSG msg{hwnd_, message, key, static_cast<LPARAM>(lparam), static_cast<DWORD>(GetMessageTime()),
            {}};
    // Marking the event handled keeps a key that a menu used from reaching the page.
    if (shared_.accelerator(msg)) args->put_Handled(TRUE);
  }

  void process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(args->get_ProcessFailedKind(&kind)) || !webview_) return;
    // Only a render process that exited or stopped responding leads to a reload or the crash page.
    // Other kinds are logged and left alone.
    if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED &&
        kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
      std::fprintf(stderr, "%s webview process failed (kind %d)\n", config::kLogPrefix.data(),
                   static_cast<int>(kind));
      return;
    }
    LPWSTR source = nullptr;
    // The address is read before anything navigates away, so the crash page can show it. It is
    // empty when the runtime cannot give it.
    const std::string address = SUCCEEDED(webview_->get_Source(&source)) ? take_string(source) : "";
    // The reload budget judges from the time of each failure. Within the budget the page reloads;
    // past it, the crash page replaces the page.
    if (crashes_.on_failure(std::chrono::steady_clock::now()) ==
        core::ReloadBudget::Action::Reload) {
      std::fprintf(stderr, "%s web process ended (kind %d); reloading the page\n",
                   config::kLogPrefix.data(), static_cast<int>(kind));
      webview_->Reload();
      return;
    }
    std::fprintf(stderr, "%s web process ended (kind %d) again; showing the crash page\n",
                 config::kLogPrefix.data(), static_cast<int>(kind));
    webview_->NavigateToString(to_wide(core::crash_page_html(address)).c_str());
  }

  // Registers one script per call, and the next call comes from that script's completion, which
  // keeps registration order. When next equals the size (3 for three scripts), every script is in
  // and the first navigation starts. A null webview after close ends the chain.
  void add_scripts(std::shared_ptr<std::vector<std::wstring>> scripts, std::size_t next) {
    if (!webview_) return;
    if (next == scripts->size()) {
      const HRESULT hr = webview_->Navigate(to_wide(first_address(settings_)).c_str());
      if (FAILED(hr)) fail_startup(hresult_text(hr));
      return;
    }
    auto ref = ref_;
    const HRESULT hr = webview_->AddScriptToExecuteOnDocumentCreated(
        (*scripts)[next].c_str(),
        make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
            [ref, scripts, next](HRESULT r, LPCWSTR) {
              // A failed registration ends the process before any navigation takes place.
              if (FAILED(r)) fail_startup(hresult_text(r));
              if (ref->host) ref->host->add_scripts(scripts, next + 1);
              return S_OK;
            })
            .get());
    if (FAILED(hr)) fail_startup(hresult_text(hr));
  }

  HWND hwnd_;
  config::WindowSettings settings_;
  WebviewShared shared_;
  // Shared with every runtime handler; see HostRef.
  std::shared_ptr<HostRef> ref_;
  WebviewBridge bridge_;
  // Counts render-process failures for process_failed.
  core::ReloadBudget crashes_;
  // Kept so that resource_requested can build responses for the built-in origin.
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
};

}  // namespace

// Returns an error text if the loader cannot be loaded or environment creation is refused. A
// returned host has only requested its environment, and the rest of start-up follows through the
// runtime's completions.
std::expected<std::unique_ptr<WindowContent>, std::string> make_webview(
    HWND hwnd, const config::WindowSettings& settings, const WebviewShared& shared) {
  auto create = load_webview_loader();
  if (!create) return std::unexpected(create.error());
  // The host subclasses the window already here. If start fails, the host is destroyed, which
  // removes the subclass again.
  auto host = std::make_unique<WebviewHost>(hwnd, settings, shared);
  if (auto started = host->start(*create); !started) return std::unexpected(started.error());
  return host;
}

}  // namespace qm::shell::win32
