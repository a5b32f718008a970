#include "shell/gtk/consent/prompt_bar.hpp"

#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/constants.hpp"
#include "shell/gtk/accessible.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace qm::shell::gtk {

namespace {

using core::ConsentKind;

constexpr const char* kBarKey = "qm-permission-bar";

struct Pending {
  ObjectRef<WebKitPermissionRequest> request;
  std::string origin;
  std::vector<ConsentKind> kinds;
};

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

struct PermissionBar {
  WebKitWebView* view = nullptr;
  std::shared_ptr<ConsentStore> store;
  GtkWidget* bar = nullptr;
  GtkWidget* text = nullptr;
  GtkWidget* block = nullptr;
  GtkWidget* allow = nullptr;
  std::deque<Pending> queue;  // the front one is on show
  std::deque<Announced> announced;
  // Between a main-frame load's start and its commit the view's address is the new page's while
  // the old one still runs: no request can be placed then.
  bool provisional = false;
};

void test_log([[maybe_unused]] const std::string& text) {
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] permission %s\n", text.c_str());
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

// How the bar's question says a kind ("use your camera") and how a button names it ("camera").
struct KindWords {
  const char* asked;
  const char* named;
};

KindWords words_for(ConsentKind kind) {
  switch (kind) {
    case ConsentKind::Notifications:
      return {"show notifications", "notifications"};
    case ConsentKind::Camera:
      return {"use your camera", "camera"};
    case ConsentKind::Microphone:
      return {"use your microphone", "microphone"};
    case ConsentKind::DisplayCapture:
      return {"share your screen", "screen sharing"};
    case ConsentKind::Geolocation:
      return {"know your location", "location"};
    case ConsentKind::ClipboardRead:
      return {"read your clipboard", "clipboard reading"};
  }
  return {"", ""};
}

std::string list_words(const std::vector<ConsentKind>& kinds, const char* KindWords::*which) {
  std::string out;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i) out += i + 1 == kinds.size() ? " and " : ", ";
    out += words_for(kinds[i]).*which;
  }
  return out;
}

std::string what_text(const std::vector<ConsentKind>& kinds) {
  return list_words(kinds, &KindWords::asked);
}

// What a request is for, as a button names it ("Allow camera and microphone for ...").
std::string what_noun(const std::vector<ConsentKind>& kinds) {
  return list_words(kinds, &KindWords::named);
}

// An origin as a short name says it: "127.0.0.1:8080" (the bar's text keeps the scheme).
std::string origin_host(const std::string& origin) {
  const auto at = origin.find("://");
  return at == std::string::npos ? origin : origin.substr(at + 3);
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
std::string take_announcement(PermissionBar* b, const std::vector<ConsentKind>& kinds) {
  const gint64 now = g_get_monotonic_time();
  std::erase_if(b->announced, [&](const Announced& a) { return now - a.at_us > kAnnouncedForUs; });
  const std::string_view kind = announced_kind(kinds);
  for (auto it = b->announced.begin(); it != b->announced.end(); ++it) {
    if (it->kind != kind) continue;
    std::string origin = std::move(it->origin);
    b->announced.erase(it);
    return origin;
  }
  return {};
}

void refused_log([[maybe_unused]] const std::string& text) {
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] request refused without a question: %s\n", text.c_str());
  std::fflush(stderr);
#endif
}

void answer(WebKitPermissionRequest* request, bool allow) {
  if (allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

// The remembered answer for all of a request's kinds: any block refuses it, all allowed allow
// it, else the user is asked.
std::optional<bool> remembered(const ConsentStore& store, const std::string& origin,
                               const std::vector<ConsentKind>& kinds) {
  bool all_allowed = true;
  for (ConsentKind kind : kinds) {
    const auto known = store.answers().allowed(origin, kind);
    if (known == false) return false;
    all_allowed = all_allowed && known == true;
  }
  if (all_allowed) return true;
  return std::nullopt;
}

void hide_bar(PermissionBar* b);

void show_front(PermissionBar* b) {
  // Requests queued behind an answer that now covers them need no question.
  while (!b->queue.empty()) {
    const Pending& p = b->queue.front();
    const auto known = remembered(*b->store, p.origin, p.kinds);
    if (!known) break;
    answer(p.request.get(), *known);
    b->queue.pop_front();
  }
  if (b->queue.empty()) {
    hide_bar(b);
    return;
  }
  const Pending& p = b->queue.front();
  const std::string text = p.origin + " wants to " + what_text(p.kinds) + ".";
  const std::string what = what_noun(p.kinds) + " for " + origin_host(p.origin);
  gtk_label_set_text(GTK_LABEL(b->text), text.c_str());
  name_widget(b->bar, text);
  name_widget(b->allow, "Allow " + what);
  name_widget(b->block, "Block " + what);
  if (gtk_widget_get_visible(b->bar)) {
    announce_again(b->bar);  // a queued question replaces the one answered
  } else {
    gtk_widget_show(b->bar);
  }
  test_log("bar shown: " + text);
}

// The keyboard goes back to the page when it was in the bar.
void hide_bar(PermissionBar* b) {
  const bool had_focus = gtk_widget_get_visible(b->bar) && holds_focus(b->bar);
  gtk_widget_hide(b->bar);
  if (had_focus) focus_page(b->view);
}

void decide_front(PermissionBar* b, bool allow) {
  if (b->queue.empty()) return;
  Pending p = std::move(b->queue.front());
  b->queue.pop_front();
  for (ConsentKind kind : p.kinds) b->store->remember(p.origin, kind, allow);
  answer(p.request.get(), allow);
  test_log(std::string(allow ? "allowed" : "blocked") + " by the user: " + p.origin);
  show_front(b);
}

// Esc: the question goes unanswered (refused, not remembered), as if the page had not asked.
void dismiss_front(PermissionBar* b) {
  if (b->queue.empty()) return;
  Pending p = std::move(b->queue.front());
  b->queue.pop_front();
  webkit_permission_request_deny(p.request.get());
  test_log("dismissed by the user: " + p.origin);
  show_front(b);
}

// The page that asked is gone: its questions go unanswered (refused) and are not remembered.
void drop_all(PermissionBar* b) {
  for (Pending& p : b->queue) webkit_permission_request_deny(p.request.get());
  b->queue.clear();
  hide_bar(b);
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
  auto* b = static_cast<PermissionBar*>(data);
  const std::vector<ConsentKind> kinds = kinds_of(request);
  if (kinds.empty()) return FALSE;  // other kinds keep the engine's default
  const std::string origin = b->provisional ? std::string() : page_origin(view);
  if (origin.empty()) {
    webkit_permission_request_deny(request);
    test_log("refused: no page origin to ask for");
    return TRUE;
  }
  // Only the top-level document's origin is asked about; a frame's request (another origin's,
  // or one from a document where the extension's scripts never ran) is refused unasked.
  const std::string asker = take_announcement(b, kinds);
  if (asker != origin) {
    webkit_permission_request_deny(request);
    refused_log(asker.empty() ? "not announced" : "asked by " + asker);
    return TRUE;
  }
  if (const auto known = remembered(*b->store, origin, kinds)) {
    answer(request, *known);
    test_log(std::string(*known ? "allowed" : "blocked") + " as remembered: " + origin);
    return TRUE;
  }
  b->queue.push_back({ref_object(request), origin, kinds});
  if (b->queue.size() == 1) {
    show_front(b);
  } else {
    test_log("queued: " + origin + " wants to " + what_text(kinds) + ".");
  }
  return TRUE;
}

// navigator.permissions.query: the remembered answer for the asking document's origin.
gboolean on_query_permission(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer data) {
  auto* b = static_cast<PermissionBar*>(data);
  const auto kind = core::parse_consent_kind(webkit_permission_state_query_get_name(query));
  if (!kind) return FALSE;
  g_autofree gchar* origin =
      webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(query));
  const auto known = origin ? b->store->answers().allowed(origin, *kind) : std::nullopt;
  webkit_permission_state_query_finish(query, !known   ? WEBKIT_PERMISSION_STATE_PROMPT
                                              : *known ? WEBKIT_PERMISSION_STATE_GRANTED
                                                       : WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), "consent-ask") != 0) return FALSE;
  auto* b = static_cast<PermissionBar*>(data);
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssb)"))) return TRUE;
  const gchar *origin = nullptr, *kind = nullptr;
  gboolean starting = FALSE;
  g_variant_get(params, "(&s&sb)", &origin, &kind, &starting);
  if (!starting) {
    // The call is over: a request it made has been heard, and one it did not make never comes.
    std::erase_if(b->announced,
                  [&](const Announced& a) { return a.kind == kind && a.origin == origin; });
    return TRUE;
  }
  if (b->announced.size() >= kMostAnnounced) b->announced.pop_front();
  b->announced.push_back({origin, kind, g_get_monotonic_time()});
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* b = static_cast<PermissionBar*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) b->announced.clear();
  if (event == WEBKIT_LOAD_STARTED) {
    b->provisional = true;
    drop_all(b);
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    b->provisional = false;
    drop_all(b);
  } else if (event == WEBKIT_LOAD_FINISHED) {
    b->provisional = false;  // a load that failed before committing
  }
}

void free_bar(gpointer data) {
  delete static_cast<PermissionBar*>(data);
}

}  // namespace

ConsentStore::ConsentStore(std::string file) : file_(std::move(file)) {
  if (file_.empty()) return;
  g_autofree gchar* text = nullptr;
  gsize length = 0;
  if (g_file_get_contents(file_.c_str(), &text, &length, nullptr)) {
    std::vector<std::string> warnings;
    answers_ = core::ConsentAnswers::parse(std::string_view(text, length), &warnings);
    for (const auto& w : warnings) {
      std::fprintf(stderr, "%s permissions file %s: %s\n", config::kLogPrefix.data(), file_.c_str(),
                   w.c_str());
    }
  }
}

void ConsentStore::remember(const std::string& origin, core::ConsentKind kind, bool allow) {
  answers_.set(origin, kind, allow);
  save();
}

void ConsentStore::forget(const std::string& origin, core::ConsentKind kind) {
  if (answers_.forget(origin, kind)) save();
}

void ConsentStore::save() const {
  if (file_.empty()) return;
  g_autofree gchar* folder = g_path_get_dirname(file_.c_str());
  g_mkdir_with_parents(folder, 0700);
  const std::string text = answers_.serialize();
  g_autoptr(GError) error = nullptr;
  if (!g_file_set_contents_full(file_.c_str(), text.c_str(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    std::fprintf(stderr, "%s cannot save permission answers: %s\n", config::kLogPrefix.data(),
                 error->message);
  }
}

void share_notification_answers(WebKitWebContext* context, std::shared_ptr<ConsentStore> store) {
  auto* kept = new std::shared_ptr<ConsentStore>(std::move(store));
  g_signal_connect_data(
      context, "initialize-notification-permissions",
      G_CALLBACK(+[](WebKitWebContext* ctx, gpointer data) {
        const auto& answers = (*static_cast<std::shared_ptr<ConsentStore>*>(data))->answers();
        auto origins = [&](bool allow) {
          GList* list = nullptr;
          for (const auto& o : answers.origins(ConsentKind::Notifications, allow)) {
            if (WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(o.c_str())) {
              list = g_list_append(list, origin);
            }
          }
          return list;
        };
        GList* allowed = origins(true);
        GList* blocked = origins(false);
        webkit_web_context_initialize_notification_permissions(ctx, allowed, blocked);
        g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
        g_list_free_full(blocked, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
      }),
      kept,
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<ConsentStore>*>(data); },
      GConnectFlags{});
}

GtkWidget* attach_prompt_bar(WebKitWebView* view, std::shared_ptr<ConsentStore> store) {
  auto* b = new PermissionBar{};
  b->view = view;
  b->store = std::move(store);
  b->bar = gtk_info_bar_new();
  gtk_widget_set_name(b->bar, "qm-permission-bar");
  gtk_info_bar_set_message_type(GTK_INFO_BAR(b->bar), GTK_MESSAGE_QUESTION);
  // A question that waits for an answer: an alert, named by its text (not the type's
  // "Question" that GTK gives it).
  name_widget(b->bar, "Permission request", ATK_ROLE_ALERT);
  b->text = gtk_label_new("");
  gtk_widget_set_name(b->text, "qm-permission-text");
  gtk_label_set_line_wrap(GTK_LABEL(b->text), TRUE);
  gtk_label_set_xalign(GTK_LABEL(b->text), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(b->bar))), b->text);
  link_text(b->bar, b->text, ATK_RELATION_LABELLED_BY);
  // Added in reading order, so the screen's order (Block, Allow) is the tree's.
  GtkWidget* actions = gtk_info_bar_get_action_area(GTK_INFO_BAR(b->bar));
  b->block = gtk_button_new_with_mnemonic("_Block");
  b->allow = gtk_button_new_with_mnemonic("_Allow");
  for (GtkWidget* button : {b->block, b->allow}) {
    gtk_container_add(GTK_CONTAINER(actions), button);
    link_text(button, b->text, ATK_RELATION_DESCRIBED_BY);
  }
  g_signal_connect_swapped(b->block, "clicked",
                           G_CALLBACK(+[](PermissionBar* bar) { decide_front(bar, false); }), b);
  g_signal_connect_swapped(b->allow, "clicked",
                           G_CALLBACK(+[](PermissionBar* bar) { decide_front(bar, true); }), b);
  g_signal_connect(b->bar, "key-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer data) -> gboolean {
                     if (e->keyval != GDK_KEY_Escape) return FALSE;
                     dismiss_front(static_cast<PermissionBar*>(data));
                     return TRUE;
                   }),
                   b);
  gtk_widget_show_all(b->bar);
  gtk_widget_set_no_show_all(b->bar, TRUE);
  gtk_widget_hide(b->bar);
  g_object_set_data_full(G_OBJECT(view), kBarKey, b, free_bar);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), b);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query_permission), b);
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), b);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), b);
  return b->bar;
}

}  // namespace qm::shell::gtk
