// The stand-in runtime's entry (what the real loader calls), its environment and controller.
#include <cstdio>
#include <vector>

#include "webview.hpp"

namespace qm::standin {

// The webview that test commands go to. It moves to each newly created webview, and is null until
// the first controller is made; until then commands are logged as bad.
WebView* Environment::current_webview = nullptr;

namespace {

// Webviews stay until the process ends: the test may still command one the shell has closed.
std::vector<Ref<WebView>>& all_webviews() {
  // Allocated with new and never deleted, so the vector, and the one reference it holds to each
  // webview, survive static destruction at process exit.
  static auto* views = new std::vector<Ref<WebView>>();
  return *views;
}

Json rect_json(const RECT& r) {
  return {{"left", r.left}, {"top", r.top}, {"right", r.right}, {"bottom", r.bottom}};
}

// Logs a window handle as hexadecimal text such as 0x1a2b. 32 characters fit "0x", 16 hex digits
// and the terminator.
std::string hwnd_text(HWND hwnd) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(hwnd)));
  return text;
}

// Finds this module from the address of one of its own functions, without changing its reference
// count, and returns its file path.
std::wstring own_path() {
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&own_path), &self);
  wchar_t path[MAX_PATH];
  return std::wstring(path, GetModuleFileNameW(self, path, MAX_PATH));
}

// The version the loader read from this module's ProductVersion resource.
std::wstring own_version() {
  const std::wstring path = own_path();
  DWORD ignored = 0;
  std::vector<char> data(GetFileVersionInfoSizeW(path.c_str(), &ignored));
  VS_FIXEDFILEINFO* info = nullptr;
  UINT size = 0;
  if (data.empty() ||
      !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data()) ||
      !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &size)) {
    return L"0.0.0.0";
  }
  return std::to_wstring(HIWORD(info->dwProductVersionMS)) + L"." +
         std::to_wstring(LOWORD(info->dwProductVersionMS)) + L"." +
         std::to_wstring(HIWORD(info->dwProductVersionLS)) + L"." +
         std::to_wstring(LOWORD(info->dwProductVersionLS));
}

// Turns the options object the program passed into log fields. A field appears only if its getter
// succeeds, and the exclusive-access flag only if the object also implements the second options
// interface. A null or non-options object gives an empty object.
Json options_json(IUnknown* unknown) {
  Json out = Json::object();
  Ref<ICoreWebView2EnvironmentOptions> options;
  if (!unknown || FAILED(unknown->QueryInterface(IID_ICoreWebView2EnvironmentOptions,
                                                 reinterpret_cast<void**>(options.put())))) {
    return out;
  }
  LPWSTR text = nullptr;
  if (SUCCEEDED(options->get_AdditionalBrowserArguments(&text))) {
    // A null arguments string is logged as JSON null, apart from an empty string.
    out["additional_browser_arguments"] = text ? Json(take_string(text)) : Json();
  }
  if (SUCCEEDED(options->get_Language(&text))) out["language"] = take_string(text);
  if (SUCCEEDED(options->get_TargetCompatibleBrowserVersion(&text))) {
    out["target_compatible_browser_version"] = take_string(text);
  }
  BOOL flag = FALSE;
  if (SUCCEEDED(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&flag))) {
    out["allow_single_sign_on"] = flag != FALSE;
  }
  Ref<ICoreWebView2EnvironmentOptions2> options2;
  if (SUCCEEDED(unknown->QueryInterface(IID_ICoreWebView2EnvironmentOptions2,
                                        reinterpret_cast<void**>(options2.put()))) &&
      SUCCEEDED(options2->get_ExclusiveUserDataFolderAccess(&flag))) {
    out["exclusive_user_data_folder_access"] = flag != FALSE;
  }
  return out;
}

}  // namespace

// ---- controller ----

HRESULT Controller::put_IsVisible(BOOL visible) {
  // Each controller setter stores its value and logs it; tests read what the program set from
  // these entries.
  visible_ = visible;
  Host::get().log({{"event", "visible"}, {"value", visible != FALSE}});
  return S_OK;
}

HRESULT Controller::put_Bounds(RECT bounds) {
  bounds_ = bounds;
  Host::get().log({{"event", "bounds"}, {"rect", rect_json(bounds)}});
  return S_OK;
}

HRESULT Controller::put_ZoomFactor(double zoom) {
  zoom_ = zoom;
  Host::get().log({{"event", "zoom"}, {"value", zoom}});
  return S_OK;
}

HRESULT Controller::SetBoundsAndZoomFactor(RECT bounds, double zoom) {
  bounds_ = bounds;
  zoom_ = zoom;
  Host::get().log({{"event", "bounds"}, {"rect", rect_json(bounds)}, {"zoom", zoom}});
  return S_OK;
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  const char* names[] = {"programmatic", "next", "previous"};
  // Reasons 0 to 2 are logged by name, and any other value as "?".
  Host::get().log({{"event", "focus"}, {"reason", reason <= 2 ? names[reason] : "?"}});
  return S_OK;
}

HRESULT Controller::put_ParentWindow(HWND parent) {
  parent_ = parent;
  Host::get().log({{"event", "parent_window"}, {"hwnd", hwnd_text(parent)}});
  return S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged() {
  Host::get().log({{"event", "parent_moved"}});
  return S_OK;
}

HRESULT Controller::Close() {
  // A second Close returns at once, so the webview is closed and the entry logged only once.
  if (closed_) return S_OK;
  closed_ = true;
  view_->close();
  Host::get().log({{"event", "controller_closed"}});
  return S_OK;
}

HRESULT Controller::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) {
  background_ = color;
  Host::get().log({{"event", "background"}, {"argb", {color.A, color.R, color.G, color.B}}});
  return S_OK;
}

HRESULT Controller::put_RasterizationScale(double scale) {
  scale_ = scale;
  Host::get().log({{"event", "rasterization_scale"}, {"value", scale}});
  return S_OK;
}

HRESULT Controller::put_ShouldDetectMonitorScaleChanges(BOOL value) {
  detect_scale_ = value;
  Host::get().log({{"event", "detect_monitor_scale"}, {"value", value != FALSE}});
  return S_OK;
}

HRESULT Controller::put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE mode) {
  bounds_mode_ = mode;
  Host::get().log(
      {{"event", "bounds_mode"},
       {"value",
        mode == COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS ? "raw_pixels" : "rasterization_scale"}});
  return S_OK;
}

// ---- environment ----

HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
  // Argument checks fail synchronously, before anything is logged or scheduled.
  if (!done) return E_POINTER;
  if (!IsWindow(parent)) return E_INVALIDARG;
  Host::get().log({{"event", "create_controller"}, {"parent", hwnd_text(parent)}});
  // The step holds its own references to the completion handler and the environment, so both stay
  // alive until it runs. The controller is created later in the step, not during this call.
  Host::get().step(
      [this, parent,
       done = Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(done),
       keep = Ref<ICoreWebView2Environment>::share(this)] {
        Ref<WebView> view(new WebView(keep));
        // Kept in all_webviews, so the webview stays commandable after its controller closes.
        // current_webview then points at the newest one.
        all_webviews().push_back(view);
        current_webview = view.get();
        Ref<Controller> controller(new Controller(parent, view));
        done->Invoke(S_OK, controller.get());
      });
  return S_OK;
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                               LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** out) {
  // A null reason or header block becomes empty text. The headers are split into lines by
  // parse_header_lines.
  if (!out) return E_POINTER;
  *out = new Response(content, status, reason ? reason : L"",
                      parse_header_lines(headers ? headers : L""));
  return S_OK;
}

}  // namespace qm::standin

using namespace qm::standin;

// Called by WebView2Loader.dll with what the program gave CreateCoreWebView2EnvironmentWithOptions.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder,
    IUnknown* environment_options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  // The loader frees this module as soon as this call returns; the objects handed out live on.
  HMODULE self = nullptr;
  // GET_MODULE_HANDLE_EX_FLAG_PIN keeps this module mapped until the process ends, whatever
  // FreeLibrary calls follow.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&CreateWebViewEnvironmentWithOptionsInternal),
                     &self);
  // The pin is taken before this check, so the module stays loaded even when done is null.
  if (!done) return E_POINTER;
  Host& host = Host::get();
  // Commands from the test are routed to the newest webview. Before any controller exists they are
  // logged as bad_command, with the reason.
  host.on_command([](const Json& c) {
    if (Environment::current_webview) {
      Environment::current_webview->command(c);
    } else {
      Host::get().log({{"event", "bad_command"}, {"command", c}, {"why", "no webview yet"}});
    }
  });
  // Logged before the environment is made. The entry carries the process id and command line,
  // which restart_row compares across two processes.
  Json entry = {{"event", "environment"},
                {"module", utf8(own_path())},
                {"version", utf8(own_version())},
                {"check_running_instance", check_running_instance},
                {"runtime_type", runtime_type},
                {"user_data_folder", user_data_folder ? Json(utf8(user_data_folder)) : Json()},
                {"process", GetCurrentProcessId()},
                {"command_line", utf8(GetCommandLineW())}};
  // update merges the option fields into the entry's top level, beside user_data_folder, where
  // start_row reads additional_browser_arguments.
  entry.update(options_json(environment_options));
  host.log(std::move(entry));
  Ref<ICoreWebView2Environment> environment(
      new Environment(own_version(), user_data_folder ? user_data_folder : L""));
  // The completion is posted rather than invoked here, so the program receives it only after this
  // call has returned.
  host.post([environment,
             done = Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(done)] {
    done->Invoke(S_OK, environment.get());
  });
  return S_OK;
}

// S_FALSE tells COM this module may not be unloaded, in line with the pin above.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return S_FALSE;
}
