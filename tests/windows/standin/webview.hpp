/*
 * Declares COM objects implementing WebView2 interfaces for tests: an Environment, a Controller
 * holding a Ref to one WebView, the WebView, and Frame objects for child frames. Each Frame keeps
 * a plain pointer back to its WebView and forwards script and message calls to it with its own id.
 * QM_EVENT gives each class a handler list per event plus the add_ and remove_ methods that fill
 * it, and the WebView's engine code invokes those lists directly. Document, FrameState and Filter
 * are plain records the WebView keeps by value in its maps and vectors.
 */
#pragma once
// The stand-in's webview, its frames and its controller. A webview holds a tree of frames, each
// with its current document; the test commits documents into frames, posts messages from them,
// requests resources, fails the process and asks for new windows (see host.hpp), and the webview
// raises the documented events in the documented order.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "com.hpp"
#include "event_args.hpp"
#include "host.hpp"
#include "settings.hpp"

namespace qm::standin {

// add_X/remove_X over a handler list named X_.
#define QM_EVENT(Name, Handler)                                                                    \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token) override { \
    return Name##_.add(handler, token);                                                            \
  }                                                                                                \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken token) override {                 \
    return Name##_.remove(token);                                                                  \
  }                                                                                                \
  Handlers<Handler> Name##_;

// Key of the main frame in frames_. A test command without a frame or parent uses it, and the main
// frame's own parent field is 0.
constexpr UINT32 kMainFrame = 1;

// A committed document. id comes from next_document_, starting at 1, with 0 meaning none. uri is
// the address it was committed with and frame the frame that holds it.
struct Document {
  std::int64_t id = 0;
  std::wstring uri;
  UINT32 frame = 0;
  // Turns false when its frame commits another document, an ancestor frame commits, or a render or
  // browser process exits.
  bool alive = false;
};

class WebView;

// Child frame handed to handlers. Beyond its name and destroyed flag it keeps no state and
// forwards ExecuteScript and posts to its WebView.
class Frame final : public ComObject<StubICoreWebView2Frame7> {
 public:
  Frame(WebView* view, UINT32 id, std::wstring name)
      : view_(view), id_(id), name_(std::move(name)) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* out) override { return co_string(name_, out); }
  // Reports the flag set by destroy, which WebView::destroy_children calls before raising
  // Destroyed.
  HRESULT STDMETHODCALLTYPE IsDestroyed(BOOL* out) override {
    *out = destroyed_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_FrameId(UINT32* out) override {
    *out = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;

  // Child-frame events are raised here first. The WebView then repeats NavigationStarting and
  // NavigationCompleted as FrameNavigationStarting and FrameNavigationCompleted on itself.
  QM_EVENT(NameChanged, ICoreWebView2FrameNameChangedEventHandler)
  QM_EVENT(Destroyed, ICoreWebView2FrameDestroyedEventHandler)
  QM_EVENT(NavigationStarting, ICoreWebView2FrameNavigationStartingEventHandler)
  QM_EVENT(ContentLoading, ICoreWebView2FrameContentLoadingEventHandler)
  QM_EVENT(NavigationCompleted, ICoreWebView2FrameNavigationCompletedEventHandler)
  QM_EVENT(DOMContentLoaded, ICoreWebView2FrameDOMContentLoadedEventHandler)
  QM_EVENT(WebMessageReceived, ICoreWebView2FrameWebMessageReceivedEventHandler)
  QM_EVENT(PermissionRequested, ICoreWebView2FramePermissionRequestedEventHandler)
  QM_EVENT(ScreenCaptureStarting, ICoreWebView2FrameScreenCaptureStartingEventHandler)
  QM_EVENT(FrameCreated, ICoreWebView2FrameChildFrameCreatedEventHandler)

  void destroy() { destroyed_ = TRUE; }

 private:
  // Not owned: the frame keeps a plain pointer to the WebView that created it.
  WebView* view_;
  UINT32 id_;
  std::wstring name_;
  // Kept as BOOL so IsDestroyed can hand it out directly.
  BOOL destroyed_ = FALSE;
};

// Per-frame bookkeeping, kept by value in WebView::frames_ under the same id.
struct FrameState {
  UINT32 id = 0;
  // 0 for the main frame itself. Child frames name another frame's id, and destroy_children walks
  // these links.
  UINT32 parent = 0;
  std::wstring name;
  // Copy of the frame's current document. commit and the failure paths update it together with the
  // record in documents_.
  Document doc;
  Ref<Frame> com;  // none for the main frame, which is the webview itself
  // Set by destroy_children. Destroyed frames stay in frames_ and in reports but take no further
  // navigation.
  bool destroyed = false;
};

// A WebResourceRequested filter. uri is a pattern where '*' matches any run of characters,
// compared case-sensitively with the full request address.
struct Filter {
  std::wstring uri;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
  // Bit mask of source kinds, consulted only when with_kinds is set.
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds;
  bool with_kinds;  // added through ICoreWebView2_22
};

// Serves both as the webview and as its main frame. Its own events carry main-frame navigation,
// and the FrameNavigation events repeat those of child frames.
class WebView final : public ComObject<StubICoreWebView2_22> {
 public:
  explicit WebView(Ref<ICoreWebView2Environment> environment);

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    // Always hands out the same Settings object, so values changed through it are what message
    // reads for IsWebMessageEnabled.
    return Ref<ICoreWebView2Settings>::share(settings_.get()).copy_to(out);
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override;
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override;
  HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** out) override {
    return environment_.copy_to(out);
  }
  // The webview answers as the main frame.
  HRESULT STDMETHODCALLTYPE get_FrameId(UINT32* out) override {
    *out = kMainFrame;
    return S_OK;
  }

  // Handler lists for the webview's events. For a main-frame navigation, webview.cpp raises
  // NavigationStarting, SourceChanged, ContentLoading, HistoryChanged, DOMContentLoaded and
  // NavigationCompleted in that order.
  QM_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  QM_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
  QM_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler)
  QM_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler)
  QM_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  QM_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  QM_EVENT(FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  QM_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler)
  QM_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)
  QM_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)
  QM_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
  QM_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
  QM_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)
  QM_EVENT(ContainsFullScreenElementChanged,
           ICoreWebView2ContainsFullScreenElementChangedEventHandler)
  QM_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
  QM_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)
  QM_EVENT(DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler)
  QM_EVENT(WebResourceResponseReceived, ICoreWebView2WebResourceResponseReceivedEventHandler)
  QM_EVENT(FrameCreated, ICoreWebView2FrameCreatedEventHandler)
  QM_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler)
  QM_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler)
  QM_EVENT(StatusBarTextChanged, ICoreWebView2StatusBarTextChangedEventHandler)
  QM_EVENT(FaviconChanged, ICoreWebView2FaviconChangedEventHandler)
  QM_EVENT(BasicAuthenticationRequested, ICoreWebView2BasicAuthenticationRequestedEventHandler)
  QM_EVENT(LaunchingExternalUriScheme, ICoreWebView2LaunchingExternalUriSchemeEventHandler)

  // Commands of the test (see host.hpp), run as engine steps.
  void command(const Json& c);
  // What a frame's document posts back, logged with the frame and document it reaches.
  HRESULT post_to_frame(UINT32 frame, const char* kind, LPCWSTR text);
  HRESULT execute_in_frame(UINT32 frame, LPCWSTR script,
                           ICoreWebView2ExecuteScriptCompletedHandler* done);
  // Makes later navigations no-ops, as a browser process exit does.
  void close() { closed_ = true; }

 private:
  void navigate_frame(UINT32 frame, std::wstring uri, bool user, COREWEBVIEW2_NAVIGATION_KIND kind);
  void commit(UINT32 frame, const std::wstring& uri);
  void destroy_children(UINT32 frame);
  bool request_resource(UINT32 frame, const std::wstring& uri, const std::wstring& method,
                        HeaderList headers, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source,
                        std::function<void(int status)> then);
  void create_frame(UINT32 id, UINT32 parent, std::wstring name);
  void message(const Json& c);
  void fail(const Json& c);
  void new_window(const Json& c);
  Json report() const;

  Ref<ICoreWebView2Environment> environment_;
  Ref<Settings> settings_;
  std::vector<std::pair<std::wstring, std::wstring>> scripts_;  // id, text
  std::vector<Filter> filters_;
  // Ordered by frame id, so report lists frames and destroy_children visits them in id order.
  std::map<UINT32, FrameState> frames_;
  // Every document ever committed, dead ones included, so a message naming a replaced document can
  // still be checked against its frame.
  std::map<std::int64_t, Document> documents_;
  // Counters start at 1, so 0 never names a document, script or navigation.
  std::int64_t next_document_ = 1;
  std::int64_t next_script_ = 1;
  UINT64 next_navigation_ = 1;
  bool closed_ = false;
};

// Holds the window state the app sets (visibility, bounds, zoom, colour, scale, bounds mode) and
// hands out its WebView through get_CoreWebView2.
class Controller final : public ComObject<StubICoreWebView2Controller4> {
 public:
  Controller(HWND parent, Ref<WebView> view) : parent_(parent), view_(std::move(view)) {}
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* out) override {
    *out = visible_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* out) override {
    *out = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* out) override {
    *out = zoom_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override;
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* out) override {
    *out = parent_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    return Ref<ICoreWebView2>::share(view_.get()).copy_to(out);
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* out) override {
    *out = background_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override;
  HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* out) override {
    *out = scale_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) override;
  HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* out) override {
    *out = detect_scale_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_BoundsMode(COREWEBVIEW2_BOUNDS_MODE* out) override {
    *out = bounds_mode_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_BoundsMode(COREWEBVIEW2_BOUNDS_MODE mode) override;

  QM_EVENT(ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler)
  QM_EVENT(MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler)
  QM_EVENT(GotFocus, ICoreWebView2FocusChangedEventHandler)
  QM_EVENT(LostFocus, ICoreWebView2FocusChangedEventHandler)
  QM_EVENT(AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler)
  QM_EVENT(RasterizationScaleChanged, ICoreWebView2RasterizationScaleChangedEventHandler)

 private:
  HWND parent_;
  Ref<WebView> view_;
  BOOL visible_ = TRUE;
  RECT bounds_{};
  double zoom_ = 1.0;
  // Opaque white: alpha, red, green and blue all 255.
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
  double scale_ = 1.0;
  BOOL detect_scale_ = TRUE;
  COREWEBVIEW2_BOUNDS_MODE bounds_mode_ = COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS;
  bool closed_ = false;
};

// Reports its version and user data folder as given at construction, and declares controller
// creation and response creation for WebResourceRequested handlers.
class Environment final : public ComObject<StubICoreWebView2Environment15> {
 public:
  Environment(std::wstring version, std::wstring user_data_folder)
      : version_(std::move(version)), user_data_folder_(std::move(user_data_folder)) {}
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override;
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** out) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* out) override {
    return co_string(version_, out);
  }
  HRESULT STDMETHODCALLTYPE get_UserDataFolder(LPWSTR* out) override {
    return co_string(user_data_folder_, out);
  }
  QM_EVENT(NewBrowserVersionAvailable, ICoreWebView2NewBrowserVersionAvailableEventHandler)
  QM_EVENT(BrowserProcessExited, ICoreWebView2BrowserProcessExitedEventHandler)
  QM_EVENT(ProcessInfosChanged, ICoreWebView2ProcessInfosChangedEventHandler)

  // The test's commands reach the webview made last.
  static WebView* current_webview;

 private:
  std::wstring version_, user_data_folder_;
};

}  // namespace qm::standin
