/*
 * Implements the webview's COM methods and the engine side that drives them. API calls such as
 * Navigate, Reload and AddScriptToExecuteOnDocumentCreated log an event and schedule work on Host.
 * navigate_frame then raises NavigationStarting, commits a new Document, and raises
 * ContentLoading, DOMContentLoaded and NavigationCompleted from separate host steps. frames_ and
 * documents_ are the shared state: commit replaces a frame's document and marks the old one and
 * every descendant frame dead, while message, post_to_frame and execute_in_frame read them to
 * report which document a call reaches. request_resource matches filters_ against each request and
 * raises WebResourceRequested, and command is the test's single entry point.
 */
#include "webview.hpp"

#include <array>

namespace qm::standin {

namespace {

// The resource contexts by value, as the test names them.
constexpr std::array<const char*, 17> kContexts = {"all",          "document",
                                                   "stylesheet",   "image",
                                                   "media",        "font",
                                                   "script",       "xml_http_request",
                                                   "fetch",        "text_track",
                                                   "event_source", "websocket",
                                                   "manifest",     "signed_exchange",
                                                   "ping",         "csp_violation_report",
                                                   "other"};

// Returns the enum value equal to the name's position in kContexts, so the array order must follow
// the enum's numbering. For example, "image" sits at index 3 and becomes context 3. An unknown
// name falls back to OTHER.
COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_named(const std::string& name) {
  for (std::size_t i = 0; i < kContexts.size(); ++i) {
    if (name == kContexts[i]) return static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(i);
  }
  return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
}

// Inverse of context_named. Any value at or past the array's 17 entries prints as "?" instead of
// indexing past the end.
const char* context_name(COREWEBVIEW2_WEB_RESOURCE_CONTEXT c) {
  return static_cast<std::size_t>(c) < kContexts.size() ? kContexts[c] : "?";
}

// Maps the test's source name to a single source kind. Any name other than the two worker names,
// including an empty or misspelt one, counts as a document.
COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source_named(const std::string& name) {
  if (name == "shared_worker") return COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER;
  if (name == "service_worker") {
    return COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER;
  }
  return COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
}

// scheme://host[:port], lower-cased; no origin for addresses without an authority. The stand-in
// compares origins only to decide which frames a filter without source kinds reaches.
std::wstring origin_of(const std::wstring& uri) {
  const std::size_t scheme_end = uri.find(L"://");
  // Addresses such as about:blank or data: have no "://" and give an empty origin, which equals
  // only another empty origin.
  if (scheme_end == std::wstring::npos) return L"";
  const std::size_t end = uri.find_first_of(L"/?#", scheme_end + 3);
  std::wstring origin = uri.substr(0, end);
  for (wchar_t& ch : origin) ch = static_cast<wchar_t>(towlower(ch));
  return origin;
}

// WebView2's filter wildcards: '*' for any run of characters.
bool wildcard_match(std::wstring_view pattern, std::wstring_view text) {
  // p and t walk the pattern and the text. star remembers the last '*' seen, and mark the text
  // position that star currently stops at, so a mismatch can backtrack by letting the star swallow
  // one more character.
  std::size_t p = 0, t = 0, star = std::wstring_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      // Example: "*.png" against "a.png". The star is taken at t=0, then '.' fails against 'a', so
      // the star absorbs 'a' (mark=1) and ".png" matches the rest, ending with p equal to the
      // pattern's size.
      t = ++mark;
    } else {
      // With no earlier star a mismatch ends the match at once, so literal parts must be equal
      // character for character, case included.
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// Reads from the stream's current position in 8 KB chunks until Read fails or returns no bytes. A
// null stream gives an empty string.
std::string read_stream(IStream* stream) {
  std::string bytes;
  if (!stream) return bytes;
  char buffer[8192];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0) bytes.append(buffer, got);
  return bytes;
}

// Turns response headers into a JSON array of [name, value] pairs in iterator order, so repeated
// names stay as separate pairs. Null headers or a failed iterator give an empty array, and a
// failed GetCurrentHeader stops the walk with what was gathered so far.
Json header_json(ICoreWebView2HttpResponseHeaders* headers) {
  Json out = Json::array();
  Ref<ICoreWebView2HttpHeadersCollectionIterator> it;
  if (!headers || FAILED(headers->GetIterator(it.put())) || !it) return out;
  BOOL has = FALSE;
  for (it->get_HasCurrentHeader(&has); has; it->MoveNext(&has)) {
    LPWSTR name = nullptr, value = nullptr;
    if (FAILED(it->GetCurrentHeader(&name, &value))) break;
    out.push_back(Json::array({take_string(name), take_string(value)}));
  }
  return out;
}

}  // namespace

// ---- frames ----

HRESULT Frame::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) {
  // destroy_children calls destroy on the frame before raising Destroyed. After that, script and
  // post calls from the app fail with ERROR_INVALID_STATE instead of reaching the webview.
  if (destroyed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  return view_->execute_in_frame(id_, script, done);
}

// A frame's posts go through the webview's logging and JSON check, tagged with this frame's id.
HRESULT Frame::PostWebMessageAsJson(LPCWSTR json) {
  if (destroyed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  return view_->post_to_frame(id_, "json", json);
}

HRESULT Frame::PostWebMessageAsString(LPCWSTR text) {
  if (destroyed_) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  return view_->post_to_frame(id_, "string", text);
}

// ---- the webview ----

WebView::WebView(Ref<ICoreWebView2Environment> environment)
    : environment_(std::move(environment)), settings_(new Settings()) {
  // The main frame starts with an empty Document (id 0, not alive) and no Frame object, because
  // the webview itself answers as the main frame. Document ids begin at 1, so id 0 means nothing
  // has been committed yet.
  frames_[kMainFrame] = FrameState{kMainFrame, 0, L"", {}, {}, false};
}

HRESULT WebView::get_Source(LPWSTR* out) {
  const Document& doc = frames_[kMainFrame].doc;
  // A fresh webview has doc.id 0 and reports about:blank until its first commit.
  return co_string(doc.id ? doc.uri : L"about:blank", out);
}

HRESULT WebView::Navigate(LPCWSTR uri) {
  if (!uri) return E_INVALIDARG;
  Host::get().log({{"event", "navigate"}, {"uri", utf8(uri)}});
  // The navigation is handed to the host as a step. The target is copied into the lambda because
  // uri belongs to the caller.
  Host::get().step([this, target = std::wstring(uri)] {
    navigate_frame(kMainFrame, target, false, COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT);
  });
  return S_OK;
}

HRESULT WebView::NavigateToString(LPCWSTR html) {
  Host::get().log({{"event", "navigate_to_string"}, {"html", utf8(html ? html : L"")}});
  Host::get().step([this] {
    // The HTML is only logged. The main frame navigates to about:blank, so Source and the
    // committed document report that address.
    navigate_frame(kMainFrame, L"about:blank", false, COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT);
  });
  return S_OK;
}

HRESULT WebView::Reload() {
  // Reloads the committed address, or about:blank when nothing has been committed. The kind RELOAD
  // lets NavigationStarting handlers and the log tell it apart.
  const std::wstring uri =
      frames_[kMainFrame].doc.id ? frames_[kMainFrame].doc.uri : L"about:blank";
  Host::get().log({{"event", "reload"}, {"uri", utf8(uri)}});
  Host::get().step(
      [this, uri] { navigate_frame(kMainFrame, uri, false, COREWEBVIEW2_NAVIGATION_KIND_RELOAD); });
  return S_OK;
}

HRESULT WebView::Stop() {
  // Only logged; no navigation in progress is affected.
  Host::get().log({{"event", "stop"}});
  return S_OK;
}

HRESULT WebView::OpenDevToolsWindow() {
  Host::get().log({{"event", "open_dev_tools"}});
  return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) {
  if (!script) return E_INVALIDARG;
  // Ids are decimal counters starting at 1 and are never reused: after adding "1", removing it and
  // adding again, the new id is "2".
  const std::wstring id = std::to_wstring(next_script_++);
  // Kept in insertion order. commit lists these ids in each new document's log entry.
  scripts_.emplace_back(id, script);
  Host::get().log({{"event", "script"}, {"id", utf8(id)}, {"script", utf8(script)}});
  if (done) {
    // The completion handler is called through Host::post with S_OK and the new id. The lambda
    // keeps its own Ref to the handler.
    Host::get().post(
        [done = Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(done),
         id] { done->Invoke(S_OK, id.c_str()); });
  }
  return S_OK;
}

HRESULT WebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
  // Removes every script with that id. An id that is not registered removes nothing and still
  // returns S_OK.
  std::erase_if(scripts_, [&](const auto& s) { return s.first == id; });
  Host::get().log({{"event", "script_removed"}, {"id", utf8(id ? id : L"")}});
  return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) {
  return execute_in_frame(kMainFrame, script, done);
}

HRESULT WebView::execute_in_frame(UINT32 frame, LPCWSTR script,
                                  ICoreWebView2ExecuteScriptCompletedHandler* done) {
  const Document& doc = frames_[frame].doc;
  // The log names the frame's document only while it is alive. It shows null once a navigation or
  // process failure made it dead.
  Host::get().log({{"event", "execute_script"},
                   {"frame", frame},
                   {"document", doc.alive ? Json(doc.id) : Json()},
                   {"script", utf8(script ? script : L"")}});
  // No script is run: each completion reports S_OK with the JSON text "null", delivered later
  // through Host::post.
  if (done) {
    Host::get().post([done = Ref<ICoreWebView2ExecuteScriptCompletedHandler>::share(done)] {
      done->Invoke(S_OK, L"null");
    });
  }
  return S_OK;
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
  return post_to_frame(kMainFrame, "json", json);
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR text) {
  return post_to_frame(kMainFrame, "string", text);
}

HRESULT WebView::post_to_frame(UINT32 frame, const char* kind, LPCWSTR text) {
  if (!text) return E_INVALIDARG;
  const Document& doc = frames_[frame].doc;
  // The entry names the frame's live document and its address, or null for both once that document
  // is dead, so the test can see a post that reached no document.
  Json entry = {{"event", "post"},
                {"frame", frame},
                {"document", doc.alive ? Json(doc.id) : Json()},
                {"uri", doc.alive ? Json(utf8(doc.uri)) : Json()}};
  if (std::string(kind) == "json") {
    // Parsed with exceptions disabled (third argument false). Invalid JSON yields a discarded
    // value, which is logged as post_refused, rejected with E_INVALIDARG and never logged as a
    // post.
    Json value = Json::parse(utf8(text), nullptr, false);
    if (value.is_discarded()) {
      Host::get().log({{"event", "post_refused"}, {"frame", frame}, {"text", utf8(text)}});
      return E_INVALIDARG;
    }
    entry["json"] = std::move(value);
  } else {
    // Any kind other than "json" is stored as a plain string without parsing.
    entry["string"] = utf8(text);
  }
  Host::get().log(std::move(entry));
  return S_OK;
}

HRESULT WebView::AddWebResourceRequestedFilter(const LPCWSTR uri,
                                               const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (!uri) return E_INVALIDARG;
  // Filters added here have with_kinds false. Their kinds field is set to DOCUMENT, but
  // request_resource ignores it for such filters and applies the origin rule instead.
  filters_.push_back(
      {uri, context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT, false});
  Host::get().log(
      {{"event", "resource_filter"}, {"uri", utf8(uri)}, {"context", context_name(context)}});
  return S_OK;
}

HRESULT WebView::RemoveWebResourceRequestedFilter(const LPCWSTR uri,
                                                  const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  // Removes only filters added without source kinds whose uri and context match exactly. A filter
  // added with kinds stays, even when its uri and context agree.
  std::erase_if(filters_, [&](const Filter& f) {
    return !f.with_kinds && f.uri == uri && f.context == context;
  });
  return S_OK;
}

HRESULT WebView::AddWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
  if (!uri) return E_INVALIDARG;
  filters_.push_back({uri, context, kinds, true});
  Host::get().log({{"event", "resource_filter"},
                   {"uri", utf8(uri)},
                   {"context", context_name(context)},
                   {"source_kinds", static_cast<unsigned>(kinds)}});
  return S_OK;
}

HRESULT WebView::RemoveWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
  std::erase_if(filters_, [&](const Filter& f) {
    // Matches on the exact kinds value too, so removing with only some of the kinds given when
    // adding removes nothing.
    return f.with_kinds && f.uri == uri && f.context == context && f.kinds == kinds;
  });
  return S_OK;
}

// ---- the engine's side: navigations, documents, frames ----

void WebView::navigate_frame(UINT32 f, std::wstring uri, bool user,
                             COREWEBVIEW2_NAVIGATION_KIND kind) {
  // The navigation is dropped without any event after a browser process exit, or once the frame is
  // destroyed.
  if (closed_ || frames_[f].destroyed) return;
  // Navigation ids start at 1 and grow with every navigation, cancelled ones included, so each
  // NavigationCompleted pairs with its start by id.
  const UINT64 nav = next_navigation_++;
  Ref<NavigationStartingArgs> args(new NavigationStartingArgs(uri, nav, user, kind));
  Frame* frame = frames_[f].com.get();
  // A main-frame start is raised on the webview. A child frame's start is raised first on its
  // Frame, then as FrameNavigationStarting on the webview, with the same args, so a cancel from
  // either handler list counts.
  if (f == kMainFrame) {
    NavigationStarting_.invoke(static_cast<ICoreWebView2*>(this), args.get());
  } else {
    frame->NavigationStarting_.invoke(static_cast<ICoreWebView2Frame*>(frame), args.get());
    FrameNavigationStarting_.invoke(static_cast<ICoreWebView2*>(this), args.get());
  }
  // Logged after the handlers ran, so "cancelled" records their decision.
  Host::get().log(
      {{"event", "navigation_starting"},
       {"frame", f},
       {"uri", utf8(uri)},
       {"navigation", nav},
       {"user", user},
       {"kind", kind == COREWEBVIEW2_NAVIGATION_KIND_RELOAD ? "reload" : "new_document"},
       {"cancelled", args->cancelled()}});

  // Shared by the cancel and load paths and called from a later step. It therefore looks up the
  // Frame again and skips a child whose Frame object is missing.
  auto completed = [this, f, nav](bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http) {
    Ref<NavigationCompletedArgs> done(new NavigationCompletedArgs(nav, success, status, http));
    if (f == kMainFrame) {
      NavigationCompleted_.invoke(static_cast<ICoreWebView2*>(this), done.get());
    } else if (Frame* fr = frames_[f].com.get()) {
      fr->NavigationCompleted_.invoke(static_cast<ICoreWebView2Frame*>(fr), done.get());
      FrameNavigationCompleted_.invoke(static_cast<ICoreWebView2*>(this), done.get());
    }
    Host::get().log({{"event", "navigation_completed"},
                     {"frame", f},
                     {"navigation", nav},
                     {"success", success},
                     {"http_status", http}});
  };
  // A cancelled navigation commits nothing. Its only later event is NavigationCompleted with
  // success false, OPERATION_CANCELED and HTTP status 0.
  if (args->cancelled()) {
    Host::get().next(
        {[completed] { completed(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0); }});
    return;
  }
  // load receives the HTTP status of the document request and queues four steps: commit with
  // SourceChanged, ContentLoading with HistoryChanged, DOMContentLoaded, then NavigationCompleted.
  // SourceChanged and HistoryChanged are raised only for the main frame.
  auto load = [this, f, uri, nav, completed](int http) {
    Host::get().next({
        [this, f, uri] {
          commit(f, uri);
          if (f == kMainFrame) {
            Ref<SourceChangedArgs> changed(new SourceChangedArgs());
            SourceChanged_.invoke(static_cast<ICoreWebView2*>(this), changed.get());
          }
        },
        [this, f, nav] {
          Ref<ContentLoadingArgs> loading(new ContentLoadingArgs(nav));
          if (f == kMainFrame) {
            ContentLoading_.invoke(static_cast<ICoreWebView2*>(this), loading.get());
            HistoryChanged_.invoke(static_cast<ICoreWebView2*>(this),
                                   static_cast<IUnknown*>(nullptr));
          } else if (Frame* fr = frames_[f].com.get()) {
            fr->ContentLoading_.invoke(static_cast<ICoreWebView2Frame*>(fr), loading.get());
          }
        },
        [this, f, nav] {
          Ref<DomContentLoadedArgs> loaded(new DomContentLoadedArgs(nav));
          if (f == kMainFrame) {
            DOMContentLoaded_.invoke(static_cast<ICoreWebView2*>(this), loaded.get());
          } else if (Frame* fr = frames_[f].com.get()) {
            fr->DOMContentLoaded_.invoke(static_cast<ICoreWebView2Frame*>(fr), loaded.get());
          }
        },
        [completed, http] { completed(true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, http); },
    });
  };
  // about: and data: addresses load at once with status 200 and no resource request, so filters
  // never see them. Other addresses first go through request_resource as a DOCUMENT request, which
  // calls load with the resulting status.
  if (uri.starts_with(L"about:") || uri.starts_with(L"data:")) {
    load(200);
  } else {
    Host::get().next({[this, f, uri, load] {
      request_resource(f, uri, L"GET", {}, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
                       COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT, load);
    }});
  }
}

// Marks every live descendant of parent as destroyed, depth first, so a grandchild's Destroyed
// fires before its parent's. Frames already destroyed are skipped, so each frame raises Destroyed
// once however many commits follow.
void WebView::destroy_children(UINT32 parent) {
  for (auto& [id, state] : frames_) {
    if (state.parent != parent || state.destroyed) continue;
    destroy_children(id);
    state.destroyed = true;
    state.doc.alive = false;
    // Both the frame's copy and the documents_ record are marked dead, because report reads the
    // former and message the latter.
    documents_[state.doc.id].alive = false;
    // Sets the Frame's own flag before Destroyed handlers run, so calls they make on the frame
    // already fail.
    state.com->destroy();
    state.com->Destroyed_.invoke(static_cast<ICoreWebView2Frame*>(state.com.get()),
                                 static_cast<IUnknown*>(nullptr));
    Host::get().log({{"event", "frame_destroyed"}, {"frame", id}});
  }
}

// Child frames of the old document are destroyed first. The old document is marked dead but kept
// in documents_, and the new one takes the next id and is stored by value in both the frame and
// documents_.
void WebView::commit(UINT32 f, const std::wstring& uri) {
  destroy_children(f);
  FrameState& state = frames_[f];
  if (state.doc.id) documents_[state.doc.id].alive = false;
  state.doc = Document{next_document_++, uri, f, true};
  documents_[state.doc.id] = state.doc;
  Json scripts = Json::array();
  // Only the ids of scripts registered at commit time are logged; scripts removed earlier do not
  // appear.
  for (const auto& s : scripts_) scripts.push_back(utf8(s.first));
  Host::get().log({{"event", "document"},
                   {"frame", f},
                   {"document", state.doc.id},
                   {"uri", utf8(uri)},
                   {"scripts", std::move(scripts)}});
}

// Overwrites any earlier state under the same id. The new frame starts with no document and is
// announced to its parent: on the webview's FrameCreated for a child of the main frame, or on the
// parent Frame's FrameCreated otherwise.
void WebView::create_frame(UINT32 id, UINT32 parent, std::wstring name) {
  Ref<Frame> frame(new Frame(this, id, name));
  frames_[id] = FrameState{id, parent, name, {}, frame, false};
  Host::get().log(
      {{"event", "frame_created"}, {"frame", id}, {"parent", parent}, {"name", utf8(name)}});
  Ref<FrameCreatedArgs> args(new FrameCreatedArgs(frame.get()));
  if (parent == kMainFrame) {
    FrameCreated_.invoke(static_cast<ICoreWebView2*>(this), args.get());
  } else if (Frame* up = frames_[parent].com.get()) {
    up->FrameCreated_.invoke(static_cast<ICoreWebView2Frame*>(up), args.get());
  }
}

// Returns whether handlers were asked to intercept. then runs at once with 0 when nothing
// intercepts, and otherwise from the after_handlers callback with the response's status.
bool WebView::request_resource(UINT32 f, const std::wstring& uri, const std::wstring& method,
                               HeaderList headers, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                               COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS source,
                               std::function<void(int)> then) {
  // A filter without source kinds reaches documents of the main frame and of frames of its
  // origin only, as documented for AddWebResourceRequestedFilter.
  const bool same_origin =
      f == kMainFrame || origin_of(frames_[f].doc.id ? frames_[f].doc.uri : uri) ==
                             origin_of(frames_[kMainFrame].doc.uri);
  const bool document_source = source == COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
  bool matched = false;
  for (const Filter& filter : filters_) {
    // kinds is a bit mask. A filter with kinds matches when the request's source bit is among
    // them, and a filter without kinds matches only document sources of same-origin frames.
    const bool kind_ok =
        filter.with_kinds ? (filter.kinds & source) != 0 : document_source && same_origin;
    // ALL matches any context; otherwise the contexts must be equal.
    const bool context_ok =
        filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context;
    // Every filter is checked, and one match is enough.
    matched = matched || (kind_ok && context_ok && wildcard_match(filter.uri, uri));
  }
  Json entry = {{"event", "response"},
                {"uri", utf8(uri)},
                {"frame", f},
                {"context", context_name(context)},
                {"source", document_source ? "document"
                           : source == COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER
                               ? "shared_worker"
                               : "service_worker"}};
  // Nothing is raised when no filter matches or no handler is registered. The request is logged
  // with intercepted false.
  if (!matched || WebResourceRequested_.empty()) {
    entry["intercepted"] = false;
    Host::get().log(std::move(entry));
    then(0);
    return false;
  }
  Ref<ICoreWebView2WebResourceRequest> request(new Request(uri, method, std::move(headers)));
  Ref<WebResourceRequestedArgs> args(new WebResourceRequestedArgs(request, context, source));
  WebResourceRequested_.invoke(static_cast<ICoreWebView2*>(this), args.get());
  // Paired with the resume at the end of the callback below.
  Host::get().pause();
  // args, entry and then are captured by value so the callback can run after this function
  // returned. mutable lets it fill in entry.
  args->after_handlers([args, entry, then]() mutable {
    entry["intercepted"] = true;
    int status = 0;
    if (const auto& response = args->response()) {
      LPWSTR reason = nullptr;
      Ref<IStream> content;
      Ref<ICoreWebView2HttpResponseHeaders> response_headers;
      response->get_StatusCode(&status);
      response->get_ReasonPhrase(&reason);
      response->get_Content(content.put());
      response->get_Headers(response_headers.put());
      // The content is rewound before reading, so a stream the handler already wrote to or read
      // still yields its whole body.
      if (content) content->Seek({}, STREAM_SEEK_SET, nullptr);
      const std::string body = read_stream(content.get());
      entry["status"] = status;
      entry["reason"] = take_string(reason);
      entry["headers"] = header_json(response_headers.get());
      entry["body"] = body;
      entry["size"] = body.size();
    } else {
      entry["status"] = nullptr;  // no response set: the request goes to the network
    }
    Host::get().log(std::move(entry));
    // then runs before resume, so a navigation's load queues its remaining steps before the host
    // continues.
    then(status);
    Host::get().resume();
  });
  return true;
}

// ---- the test's commands ----

void WebView::command(const Json& c) {
  // Missing fields take defaults: "do" is empty and ends as bad_command, and the frame is the main
  // frame.
  const std::string what = c.value("do", "");
  const UINT32 f = c.value("frame", kMainFrame);
  if (what == "commit") {
    // A commit to an unknown frame creates it under "parent" (the main frame by default) and
    // navigates it in a later step, so FrameCreated handlers run before its NavigationStarting. A
    // known frame navigates at once.
    if (!frames_.contains(f)) {
      create_frame(f, c.value("parent", kMainFrame), wide(c.value("name", "")));
      Host::get().next(
          {[this, f, uri = wide(c.value("uri", "about:blank")), user = c.value("user", true)] {
            navigate_frame(f, uri, user, COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT);
          }});
    } else {
      navigate_frame(f, wide(c.value("uri", "about:blank")), c.value("user", true),
                     COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT);
    }
  } else if (what == "message") {
    message(c);
  } else if (what == "resource") {
    HeaderList headers;
    // Headers are taken only from a JSON object, one pair per key; any other type leaves the list
    // empty.
    if (c.contains("headers") && c["headers"].is_object()) {
      for (auto it = c["headers"].begin(); it != c["headers"].end(); ++it) {
        headers.emplace_back(wide(it.key()), wide(it.value().get<std::string>()));
      }
    }
    // The result and status are discarded; the request only exercises filters and handlers.
    // Defaults are method GET, context other and source document.
    request_resource(f, wide(c.value("uri", "")), wide(c.value("method", "GET")),
                     std::move(headers), context_named(c.value("context", "other")),
                     source_named(c.value("source", "document")), [](int) {});
  } else if (what == "fail") {
    fail(c);
  } else if (what == "new_window") {
    new_window(c);
  } else if (what == "report") {
    Host::get().log(report());
  } else {
    Host::get().log({{"event", "bad_command"}, {"command", c}});
  }
}

void WebView::message(const Json& c) {
  const UINT32 f = c.value("frame", kMainFrame);
  // Messages from unknown or destroyed frames are refused and logged with the reason.
  if (!frames_.contains(f) || frames_[f].destroyed) {
    Host::get().log({{"event", "bad_command"}, {"command", c}, {"why", "no such frame"}});
    return;
  }
  // A message may come from a document the frame has since replaced: one still in flight.
  const std::int64_t d = c.value("document", frames_[f].doc.id);
  if (!documents_.contains(d) || documents_[d].frame != f) {
    Host::get().log({{"event", "bad_command"}, {"command", c}, {"why", "no such document"}});
    return;
  }
  const Document& doc = documents_[d];
  // Read when each message arrives, so turning the setting off between commands drops later
  // messages. A dropped message is still logged, with delivered false.
  const bool enabled = settings_->values()["IsWebMessageEnabled"].get<bool>();
  // A "string" field wins over "json"; with neither, the body is JSON null.
  const Json body = c.contains("string") ? c["string"] : c.value("json", Json());
  Host::get().log({{"event", "message"},
                   {"frame", f},
                   {"document", d},
                   {"source", utf8(doc.uri)},
                   {"delivered", enabled}});
  if (!enabled) return;
  std::optional<std::wstring> text;
  if (c.contains("string")) text = wide(c["string"].get<std::string>());
  // The JSON form is always the dumped body, so a string message also arrives as a quoted JSON
  // string. The plain text is set only for string messages.
  Ref<WebMessageArgs> args(new WebMessageArgs(doc.uri, wide(body.dump()), text));
  if (f == kMainFrame) {
    WebMessageReceived_.invoke(static_cast<ICoreWebView2*>(this), args.get());
  } else {
    Frame* frame = frames_[f].com.get();
    frame->WebMessageReceived_.invoke(static_cast<ICoreWebView2Frame*>(frame), args.get());
  }
}

void WebView::fail(const Json& c) {
  // An unknown kind raises the event as RENDER_PROCESS_EXITED, while the log shows the name as
  // given.
  const std::string kind = c.value("kind", "render_process_exited");
  COREWEBVIEW2_PROCESS_FAILED_KIND k = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  if (kind == "browser_process_exited") k = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  if (kind == "render_process_unresponsive") {
    k = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
  }
  if (kind == "frame_render_process_exited") {
    k = COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED;
  }
  // An exited render process takes every document of the page with it.
  if (k == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
      k == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    for (auto& [id, state] : frames_) {
      state.doc.alive = false;
      if (state.doc.id) documents_[state.doc.id].alive = false;
    }
  }
  // Only a browser process exit closes the webview, after which navigate_frame ignores
  // navigations. Unresponsive or frame render process failures leave documents alive.
  if (k == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) closed_ = true;
  Host::get().log({{"event", "process_failed"}, {"kind", kind}});
  // The reason is always CRASHED; exit_code defaults to 1.
  Ref<ProcessFailedArgs> args(new ProcessFailedArgs(k, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED,
                                                    c.value("exit_code", 1)));
  ProcessFailed_.invoke(static_cast<ICoreWebView2*>(this), args.get());
}

void WebView::new_window(const Json& c) {
  const std::string uri = c.value("uri", "about:blank");
  Ref<NewWindowArgs> args(
      new NewWindowArgs(wide(uri), c.value("user", true), wide(c.value("name", ""))));
  NewWindowRequested_.invoke(static_cast<ICoreWebView2*>(this), args.get());
  Host::get().pause();
  // After the handlers finish, the outcome is logged and the host resumed. A webview set on args
  // wins over Handled, and the two are checked in that order.
  args->after_handlers([args, uri] {
    // Not handled and no webview given: the runtime opens a window of its own.
    const char* opens = args->new_window_set() ? "given_webview"
                        : args->handled()      ? "nothing"
                                               : "runtime_window";
    Host::get().log(
        {{"event", "new_window"}, {"uri", uri}, {"handled", args->handled()}, {"opens", opens}});
    Host::get().resume();
  });
}

// Snapshot for the test: every frame including destroyed ones, with its document id only while
// alive but its last address always, plus registered scripts and current settings values.
Json WebView::report() const {
  Json frames = Json::array();
  for (const auto& [id, state] : frames_) {
    frames.push_back({{"frame", id},
                      {"parent", state.parent},
                      {"destroyed", state.destroyed},
                      {"document", state.doc.alive ? Json(state.doc.id) : Json()},
                      {"uri", utf8(state.doc.uri)}});
  }
  Json scripts = Json::array();
  for (const auto& s : scripts_)
    scripts.push_back({{"id", utf8(s.first)}, {"script", utf8(s.second)}});
  return {{"event", "report"},
          {"settings", settings_->values()},
          {"scripts", std::move(scripts)},
          {"frames", std::move(frames)}};
}

}  // namespace qm::standin
