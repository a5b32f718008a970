#include "shell/gtk/consent/requests.hpp"

#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/consent/prompt_bar.hpp"

namespace qm::shell::gtk {

namespace {

using core::ConsentKind;

constexpr const char* kRequestsKey = "qm-consent-requests";

// A request the asking document announced (web-process extension) just before the engine
// made it: the engine does not say which frame asks, the announcement does.
struct Announced {
  std::string origin;
  std::string kind;
  gint64 at_us;
};
// Long enough for the engine to list the cameras before it asks; an announcement that no
// request followed (the engine decided alone) does not outlive it.
constexpr gint64 kAnnouncedForUs = 3 * G_USEC_PER_SEC;
constexpr std::size_t kMostAnnounced = 64;

struct Requests {
  Requests(WebKitWebView* v, std::shared_ptr<ConsentStore> s)
      : view(v), store(s), bar(v, std::move(s)) {}
  WebKitWebView* view;
  std::shared_ptr<ConsentStore> store;
  PromptBar bar;
  std::deque<Announced> announced;
  // Between a main-frame load's start and its commit the view's address is the new page's while
  // the old one still runs: no request can be placed then.
  bool provisional = false;
};

// `what` is "consent" for the requests this file answers, "request refused without a
// question:" for the frames' ones no bar may show.
void test_log([[maybe_unused]] const char* what, [[maybe_unused]] const std::string& text) {
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] %s %s\n", what, text.c_str());
  std::fflush(stderr);
#endif
}

std::vector<ConsentKind> kinds_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {ConsentKind::Notifications};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {ConsentKind::Geolocation};
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return {ConsentKind::ClipboardRead};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) {
      return {ConsentKind::DisplayCapture};
    }
    std::vector<ConsentKind> kinds;
    if (webkit_user_media_permission_is_for_video_device(media)) {
      kinds.push_back(ConsentKind::Camera);
    }
    if (webkit_user_media_permission_is_for_audio_device(media)) {
      kinds.push_back(ConsentKind::Microphone);
    }
    return kinds;
  }
  return {};
}

// The origin of the page the view shows, when it is one a request may come from: a web page
// the window may show, with an origin of its own.
std::string page_origin(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return {};
  g_autoptr(WebKitSecurityOrigin) origin = webkit_security_origin_new_for_uri(uri);
  if (!origin) return {};
  std::string text;
  const char* scheme = webkit_security_origin_get_protocol(origin);
  const char* host = webkit_security_origin_get_host(origin);
  if (host && *host && (g_strcmp0(scheme, "https") == 0 || g_strcmp0(scheme, "http") == 0)) {
    g_autofree gchar* s = webkit_security_origin_to_string(origin);
    if (s) text = s;
  }
  return text;
}

// The name under which the web-process extension announces a request of these kinds.
std::string_view announced_kind(const std::vector<ConsentKind>& kinds) {
  switch (kinds.front()) {
    case ConsentKind::Notifications:
      return "notifications";
    case ConsentKind::Geolocation:
      return "geolocation";
    case ConsentKind::ClipboardRead:
      return "clipboard-read";
    case ConsentKind::DisplayCapture:
      return "display-capture";
    case ConsentKind::Camera:
    case ConsentKind::Microphone:
      return "user-media";
  }
  return {};
}

// The origin that announced this request, taken off the list; empty when none did.
std::string take_announcement(Requests* r, const std::vector<ConsentKind>& kinds) {
  const gint64 now = g_get_monotonic_time();
  std::erase_if(r->announced, [&](const Announced& a) { return now - a.at_us > kAnnouncedForUs; });
  const std::string_view kind = announced_kind(kinds);
  for (auto it = r->announced.begin(); it != r->announced.end(); ++it) {
    if (it->kind != kind) continue;
    std::string origin = std::move(it->origin);
    r->announced.erase(it);
    return origin;
  }
  return {};
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
  auto* r = static_cast<Requests*>(data);
  const std::vector<ConsentKind> kinds = kinds_of(request);
  if (kinds.empty()) return FALSE;  // other kinds keep the engine's default
  const std::string origin = r->provisional ? std::string() : page_origin(view);
  if (origin.empty()) {
    webkit_permission_request_deny(request);
    test_log("consent", "refused: no page origin to ask for");
    return TRUE;
  }
  // Only the top-level document's origin is asked about; a frame's request (another origin's,
  // or one from a document where the extension's scripts never ran) is refused unasked.
  const std::string asker = take_announcement(r, kinds);
  if (asker != origin) {
    webkit_permission_request_deny(request);
    test_log("request refused without a question:",
             asker.empty() ? "not announced" : "asked by " + asker);
    return TRUE;
  }
  if (const auto known = r->store->decided(origin, kinds)) {
    answer_request(request, *known);
    test_log("consent", std::string(*known ? "allowed" : "blocked") + " as remembered: " + origin);
    return TRUE;
  }
  r->bar.ask({ref_object(request), origin, kinds});
  return TRUE;
}

// navigator.permissions.query: the remembered answer for the asking document's origin.
gboolean on_query_permission(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer data) {
  auto* r = static_cast<Requests*>(data);
  const auto kind = core::parse_consent_kind(webkit_permission_state_query_get_name(query));
  if (!kind) return FALSE;
  g_autofree gchar* origin =
      webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(query));
  const auto known = origin ? r->store->answers().allowed(origin, *kind) : std::nullopt;
  webkit_permission_state_query_finish(query, !known   ? WEBKIT_PERMISSION_STATE_PROMPT
                                              : *known ? WEBKIT_PERMISSION_STATE_GRANTED
                                                       : WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

// The extension's announcements ("consent-ask": origin, kind, starting).
gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), "consent-ask") != 0) return FALSE;
  auto* r = static_cast<Requests*>(data);
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssb)"))) return TRUE;
  const gchar *origin = nullptr, *kind = nullptr;
  gboolean starting = FALSE;
  g_variant_get(params, "(&s&sb)", &origin, &kind, &starting);
  if (!starting) {
    // The call is over: a request it made has been heard, and one it did not make never comes.
    std::erase_if(r->announced,
                  [&](const Announced& a) { return a.kind == kind && a.origin == origin; });
    return TRUE;
  }
  if (r->announced.size() >= kMostAnnounced) r->announced.pop_front();
  r->announced.push_back({origin, kind, g_get_monotonic_time()});
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* r = static_cast<Requests*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) r->announced.clear();
  if (event == WEBKIT_LOAD_STARTED) {
    r->provisional = true;
    r->bar.drop_all();
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    r->provisional = false;
    r->bar.drop_all();
  } else if (event == WEBKIT_LOAD_FINISHED) {
    r->provisional = false;  // a load that failed before committing
  }
}

}  // namespace

GtkWidget* decide_consent_requests(WebKitWebView* view, std::shared_ptr<ConsentStore> store) {
  auto* r = new Requests(view, std::move(store));
  g_object_set_data_full(G_OBJECT(view), kRequestsKey, r,
                         [](gpointer data) { delete static_cast<Requests*>(data); });
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), r);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query_permission), r);
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), r);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), r);
  return r->bar.widget();
}

}  // namespace qm::shell::gtk
