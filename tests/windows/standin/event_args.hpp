/*
 * Plain COM objects that stand in for WebView2 event arguments, HTTP header collections and web
 * resource requests and responses. The engine builds them, hands them to the shell's handlers, and
 * afterwards reads back what the handlers set through plain accessors such as cancelled(),
 * handled() or response(). The header collections keep a vector of name and value pairs that
 * handlers read through iterators made on demand. Deferrable events count open deferrals and run
 * the engine's continuation only once the handlers have returned and every deferral has completed.
 */
#pragma once
// The stand-in's event arguments and web resource objects: plain values the engine fills in and
// the shell reads or sets.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "com.hpp"

namespace qm::standin {

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

// Walks a snapshot of pairs in order; the position starts on the first pair, so an empty list has
// no current header from the outset.
class HeaderIterator final : public ComObject<StubICoreWebView2HttpHeadersCollectionIterator> {
 public:
  explicit HeaderIterator(HeaderList headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
    // Past the end there is no current header to copy out, so this reports an invalid index
    // instead of reading out of range.
    if (at_ >= headers_.size()) return HRESULT_FROM_WIN32(ERROR_INVALID_INDEX);
    co_string(headers_[at_].first, name);
    return co_string(headers_[at_].second, value);
  }
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
    *has = at_ < headers_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override {
    // The position stops at size(), so calling MoveNext again at the end keeps reporting FALSE and
    // never wraps.
    if (at_ < headers_.size()) ++at_;
    *has = at_ < headers_.size();
    return S_OK;
  }

 private:
  HeaderList headers_;
  std::size_t at_ = 0;
};

// Header names compare without case, as HTTP's do.
inline bool same_name(const std::wstring& a, const std::wstring& b) {
  // Length -1 makes both strings null-terminated, and TRUE ignores case, so "Content-Type" matches
  // "content-type".
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Shared read side of the request and response header collections; Stub picks the interface, and
// the derived classes add the writing methods.
template <class Stub>
class Headers : public ComObject<Stub> {
 public:
  explicit Headers(HeaderList headers = {}) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    for (const auto& [n, v] : headers_) {
      // When a name appears more than once, the first pair in list order is the one returned.
      if (same_name(n, name)) return co_string(v, value);
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name,
                                       ICoreWebView2HttpHeadersCollectionIterator** out) override {
    // Gathers every pair with a matching name, in list order; when nothing matches, the iterator
    // it returns is empty rather than an error.
    HeaderList found;
    for (const auto& h : headers_) {
      if (same_name(h.first, name)) found.push_back(h);
    }
    *out = new HeaderIterator(std::move(found));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
    *value = FALSE;
    // Checks every header without stopping early; the result is TRUE once any name matches.
    for (const auto& h : headers_) *value |= same_name(h.first, name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override {
    *out = new HeaderIterator(headers_);
    return S_OK;
  }
  // Lets the engine read the pairs directly without going through COM strings.
  const HeaderList& list() const { return headers_; }

 protected:
  HeaderList headers_;
};

class RequestHeaders final : public Headers<StubICoreWebView2HttpRequestHeaders> {
 public:
  using Headers::Headers;
  // Removes every pair with the name, ignoring case, then appends the new one, so exactly one
  // remains and it moves to the end of the list.
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override {
    RemoveHeader(name);
    headers_.emplace_back(name, value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override {
    std::erase_if(headers_, [&](const auto& h) { return same_name(h.first, name); });
    return S_OK;
  }
};

// Response headers only ever append, so repeated names such as several Set-Cookie lines all
// survive.
class ResponseHeaders final : public Headers<StubICoreWebView2HttpResponseHeaders> {
 public:
  using Headers::Headers;
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override {
    headers_.emplace_back(name, value);
    return S_OK;
  }
};

// "Name: value" lines joined with CRLF, as CreateWebResourceResponse takes them.
inline HeaderList parse_header_lines(std::wstring_view text) {
  // Example: "A: 1\r\nB:2" gives {A,"1"} and {B,"2"}; a text ending in CRLF stops cleanly, because
  // the remaining view is then empty.
  HeaderList out;
  while (!text.empty()) {
    const std::size_t end = text.find(L"\r\n");
    const std::wstring_view line = text.substr(0, end);
    // A last line without CRLF takes the rest of the text, and the view is then emptied so the
    // loop ends.
    text = end == std::wstring_view::npos ? std::wstring_view() : text.substr(end + 2);
    const std::size_t colon = line.find(L':');
    // A line with no colon is skipped rather than treated as a header with an empty value.
    if (colon == std::wstring_view::npos) continue;
    // Only the spaces before the value are stripped; tabs and any trailing spaces stay in the
    // value.
    std::wstring_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == L' ') value.remove_prefix(1);
    out.emplace_back(std::wstring(line.substr(0, colon)), std::wstring(value));
  }
  return out;
}

// Holds what a handler sets as the response: a shared content stream, the status, the reason
// phrase and one headers object made at construction.
class Response final : public ComObject<StubICoreWebView2WebResourceResponse> {
 public:
  Response(IStream* content, int status, std::wstring reason, HeaderList headers)
      : content_(Ref<IStream>::share(content)),
        status_(status),
        reason_(std::move(reason)),
        headers_(new ResponseHeaders(std::move(headers))) {}
  HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override { return content_.copy_to(out); }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
    content_ = Ref<IStream>::share(content);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** out) override {
    // Hands out the same headers object on every call, so headers appended through one reference
    // are seen through every other.
    return headers_.copy_to(out);
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* out) override {
    *out = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
    status_ = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* out) override {
    return co_string(reason_, out);
  }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
    // A null reason phrase is stored as an empty string.
    reason_ = reason ? reason : L"";
    return S_OK;
  }

 private:
  Ref<IStream> content_;
  int status_;
  std::wstring reason_;
  Ref<ICoreWebView2HttpResponseHeaders> headers_;
};

class Request final : public ComObject<StubICoreWebView2WebResourceRequest> {
 public:
  // The request's headers sit in a RequestHeaders object, so a handler can change them through
  // SetHeader and RemoveHeader and later calls see the change.
  Request(std::wstring uri, std::wstring method, HeaderList headers)
      : uri_(std::move(uri)), method_(std::move(method)), headers_(new RequestHeaders(headers)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return co_string(uri_, out); }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* out) override { return co_string(method_, out); }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override {
    *out = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** out) override {
    return headers_.copy_to(out);
  }

 private:
  std::wstring uri_, method_;
  Ref<ICoreWebView2HttpRequestHeaders> headers_;
};

// Wraps one continuation that may run once; a second Complete reports an invalid state.
class Deferral final : public ComObject<StubICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> done) : done_(std::move(done)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (!done_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // done_ is emptied before the continuation is called, so a Complete made again from inside it
    // fails instead of running it twice.
    std::exchange(done_, nullptr)();
    return S_OK;
  }

 private:
  std::function<void()> done_;
};

// Events that can be deferred: the engine goes on once every deferral taken has completed.
template <class Stub>
class Deferrable : public ComObject<Stub> {
 public:
  // Each deferral raises the count, and its completion lowers it again.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
    ++open_;
    *out = new Deferral([this, keep = Ref<Stub>::share(this)] {
      // Runs the continuation only when this was the last open deferral and after_handlers has
      // already stored it; a deferral completed while handlers are still running just lowers the
      // count.
      if (--open_ == 0 && invoked_ && finish_) std::exchange(finish_, nullptr)();
    });
    return S_OK;
  }
  // After the handlers ran: finish now, or when the last deferral completes.
  void after_handlers(std::function<void()> finish) {
    // Example: a handler takes one deferral and completes it before returning; open_ is back to 0
    // here, so finish runs at once. If it is still open, the last completion runs finish instead.
    invoked_ = true;
    if (open_ == 0) {
      finish();
    } else {
      finish_ = std::move(finish);
    }
  }
  // Lets the engine tell whether to pause its step queue while deferrals are open.
  bool deferred() const { return open_ > 0; }

 private:
  int open_ = 0;
  bool invoked_ = false;
  std::function<void()> finish_;
};

// The engine reads response() after the handlers ran; it stays null unless a handler called
// put_Response.
class WebResourceRequestedArgs final
    : public Deferrable<StubICoreWebView2WebResourceRequestedEventArgs2> {
 public:
  WebResourceRequestedArgs(Ref<ICoreWebView2WebResourceRequest> request,
                           COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                           COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source)
      : request_(std::move(request)), context_(context), source_(source) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    return request_.copy_to(out);
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** out) override {
    return response_.copy_to(out);
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    response_ = Ref<ICoreWebView2WebResourceResponse>::share(response);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) override {
    *out = context_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  get_RequestedSourceKind(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* out) override {
    *out = source_;
    return S_OK;
  }
  const Ref<ICoreWebView2WebResourceResponse>& response() const { return response_; }

 private:
  Ref<ICoreWebView2WebResourceRequest> request_;
  Ref<ICoreWebView2WebResourceResponse> response_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_;
};

class NavigationStartingArgs final
    : public ComObject<StubICoreWebView2NavigationStartingEventArgs3> {
 public:
  NavigationStartingArgs(std::wstring uri, UINT64 id, bool user, COREWEBVIEW2_NAVIGATION_KIND kind)
      : uri_(std::move(uri)), id_(id), user_(user), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return co_string(uri_, out); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = user_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* out) override {
    *out = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** out) override {
    *out = new RequestHeaders();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override {
    *out = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
    *out = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationKind(COREWEBVIEW2_NAVIGATION_KIND* out) override {
    *out = kind_;
    return S_OK;
  }
  // Read by the engine after the handlers ran to decide whether the navigation goes on.
  bool cancelled() const { return cancel_; }

 private:
  std::wstring uri_;
  UINT64 id_;
  BOOL user_;
  COREWEBVIEW2_NAVIGATION_KIND kind_;
  BOOL cancel_ = FALSE;
};

class ContentLoadingArgs final : public ComObject<StubICoreWebView2ContentLoadingEventArgs> {
 public:
  explicit ContentLoadingArgs(UINT64 id) : id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* out) override {
    *out = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
    *out = id_;
    return S_OK;
  }

 private:
  UINT64 id_;
};

class DomContentLoadedArgs final : public ComObject<StubICoreWebView2DOMContentLoadedEventArgs> {
 public:
  explicit DomContentLoadedArgs(UINT64 id) : id_(id) {}
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
    *out = id_;
    return S_OK;
  }

 private:
  UINT64 id_;
};

class SourceChangedArgs final : public ComObject<StubICoreWebView2SourceChangedEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* out) override {
    *out = TRUE;
    return S_OK;
  }
};

class NavigationCompletedArgs final
    : public ComObject<StubICoreWebView2NavigationCompletedEventArgs2> {
 public:
  NavigationCompletedArgs(UINT64 id, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http)
      : id_(id), success_(success), status_(status), http_(http) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* out) override {
    *out = success_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* out) override {
    *out = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
    *out = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* out) override {
    *out = http_;
    return S_OK;
  }

 private:
  UINT64 id_;
  BOOL success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
  int http_;
};

// Holds the source and message as given and converts nothing on a get.
class WebMessageArgs final : public ComObject<StubICoreWebView2WebMessageReceivedEventArgs2> {
 public:
  // json: the message as JSON text; string: the text when the page posted a string.
  WebMessageArgs(std::wstring source, std::wstring json, std::optional<std::wstring> string)
      : source_(std::move(source)), json_(std::move(json)), string_(std::move(string)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return co_string(source_, out); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override {
    return co_string(json_, out);
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    // A message that was not posted as a string makes this fail with a null out value, so handlers
    // must fall back to the JSON form.
    if (!string_) {
      *out = nullptr;
      return E_INVALIDARG;
    }
    return co_string(*string_, out);
  }

 private:
  std::wstring source_, json_;
  std::optional<std::wstring> string_;
};

// The engine reads handled() and new_window_set() once the handlers and any deferrals are done.
class NewWindowArgs final : public Deferrable<StubICoreWebView2NewWindowRequestedEventArgs3> {
 public:
  NewWindowArgs(std::wstring uri, bool user, std::wstring name)
      : uri_(std::move(uri)), user_(user), name_(std::move(name)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return co_string(uri_, out); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* webview) override {
    new_window_ = Ref<ICoreWebView2>::share(webview);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** out) override {
    return new_window_.copy_to(out);
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
    *out = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = user_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* out) override { return co_string(name_, out); }
  bool handled() const { return handled_; }
  bool new_window_set() const { return static_cast<bool>(new_window_); }

 private:
  std::wstring uri_;
  BOOL user_;
  std::wstring name_;
  BOOL handled_ = FALSE;
  Ref<ICoreWebView2> new_window_;
};

class ProcessFailedArgs final : public ComObject<StubICoreWebView2ProcessFailedEventArgs3> {
 public:
  ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                    COREWEBVIEW2_PROCESS_FAILED_REASON reason, int exit_code)
      : kind_(kind), reason_(reason), exit_code_(exit_code) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
    *out = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* out) override {
    *out = reason_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ExitCode(int* out) override {
    *out = exit_code_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ProcessDescription(LPWSTR* out) override {
    return co_string(L"", out);
  }
  HRESULT STDMETHODCALLTYPE get_FailureSourceModulePath(LPWSTR* out) override {
    return co_string(L"", out);
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
  COREWEBVIEW2_PROCESS_FAILED_REASON reason_;
  int exit_code_;
};

class FrameCreatedArgs final : public ComObject<StubICoreWebView2FrameCreatedEventArgs> {
 public:
  // Takes a shared reference to the frame, so the caller's own reference stays its own to release.
  explicit FrameCreatedArgs(ICoreWebView2Frame* frame)
      : frame_(Ref<ICoreWebView2Frame>::share(frame)) {}
  HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** out) override {
    return frame_.copy_to(out);
  }

 private:
  Ref<ICoreWebView2Frame> frame_;
};

}  // namespace qm::standin
