#include "shell/gtk/downloads.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/item_revealer.hpp"
#include "shell/core/download_name.hpp"
#include "shell/core/download_rules.hpp"
#include "shell/gtk/download_files.hpp"
#include "shell/gtk/download_list.hpp"

namespace qm::shell::gtk {

namespace {

constexpr const char* kWindowKey = "qm-downloads";
constexpr const char* kDownloadKey = "qm-download";
// How long a link click or a menu choice accounts for a download of its address.
constexpr gint64 kHintLifetimeUs = 30 * G_USEC_PER_SEC;
constexpr std::size_t kMaxRemembered = 64;
constexpr guint kStatusIntervalMs = 500;

// Something seen about an address: a link the top-level document's click followed, a choice
// in the context menu, a navigation's gesture, a document response.
struct Seen {
  std::string address;  // without its fragment
  bool flag = false;    // activation, gesture, main frame: what the list is about
  gint64 at = 0;
};

void remember(std::deque<Seen>& seen, std::string address, bool flag) {
  seen.push_back({std::move(address), flag, g_get_monotonic_time()});
  if (seen.size() > kMaxRemembered) seen.pop_front();
}

// Takes the newest entry for the address still in its lifetime.
const Seen* find_seen(std::deque<Seen>& seen, const std::string& address) {
  const gint64 now = g_get_monotonic_time();
  for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
    if (it->address == address && now - it->at < kHintLifetimeUs) return &*it;
  }
  return nullptr;
}

std::string without_fragment(const char* uri) {
  std::string s = uri ? uri : "";
  if (const auto hash = s.find('#'); hash != std::string::npos) s.resize(hash);
  return s;
}

// What one window keeps about its downloads.
struct WindowDownloads {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  DownloadList list;
  unsigned started_on_page = 0;
  unsigned waiting = 0;          // rows asking Save or Discard
  unsigned running = 0;          // downloads writing to disk
  std::deque<Seen> clicks;       // links followed by the top-level document's clicks
  std::deque<Seen> navigations;  // navigation decisions: was there a gesture
  std::deque<Seen> responses;    // response decisions: was it the main frame's document
  GtkWidget* question = nullptr;
  bool close_confirmed = false;
};

struct Download {
  WebKitDownload* download = nullptr;  // not owned: this record lives on it
  WindowDownloads* owner = nullptr;    // null once its row is gone
  DownloadRow row;
  DownloadFiles files;
  std::string name;  // as the row shows it
  std::uint64_t max_bytes = core::kMaxDownloadBytes;
  bool asking = false;
  bool running = false;
  bool done = false;
  bool failed = false;
  bool stopped = false;  // outgrew max_bytes
  gint64 sample_at = 0;
  std::uint64_t sample_bytes = 0;
  double speed = 0;
};

void test_log([[maybe_unused]] const char* what, [[maybe_unused]] const std::string& text) {
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] download %s: %s\n", what, text.c_str());
  std::fflush(stderr);
#endif
}

std::uint64_t max_download_bytes() {
#ifdef QUILLMERE_TEST_BUILD
  // Test build: a small limit, so that a test reaches it without writing gigabytes.
  if (const char* limit = std::getenv("QUILLMERE_TEST_DOWNLOAD_LIMIT")) {
    return std::strtoull(limit, nullptr, 10);
  }
#endif
  return core::kMaxDownloadBytes;
}

Download* download_of(WebKitDownload* download) {
  return static_cast<Download*>(g_object_get_data(G_OBJECT(download), kDownloadKey));
}

void show(Download* d, RowState state, const std::string& status) {
  if (d->owner) show_row(d->owner->list, d->row, state, d->name, status);
}

void set_running(Download* d, bool running) {
  if (d->running == running) return;
  d->running = running;
  if (d->owner) d->owner->running += running ? 1 : -1;
}

void set_asking(Download* d, bool asking) {
  if (d->asking == asking) return;
  d->asking = asking;
  if (d->owner) d->owner->waiting += asking ? 1 : -1;
}

// Ends a download that is not saved: nothing of it stays on disk, and the row says why.
void end_unsaved(Download* d, const std::string& status) {
  d->failed = true;
  d->done = true;
  set_asking(d, false);
  set_running(d, false);
  remove_download_leftovers(d->files);
  show(d, RowState::Ended, status);
}

// Twice a second while it runs: size, speed over the last interval (so a stalled download
// shows none), progress when the size is known.
gboolean refresh_status(gpointer data) {
  auto* download = static_cast<WebKitDownload*>(data);
  Download* d = download_of(download);
  if (!d || d->done || !d->owner) return G_SOURCE_REMOVE;
  const gint64 now = g_get_monotonic_time();
  const guint64 got = webkit_download_get_received_data_length(download);
  const double rate = static_cast<double>(got - d->sample_bytes) * G_USEC_PER_SEC /
                      static_cast<double>(std::max<gint64>(1, now - d->sample_at));
  d->speed = got == d->sample_bytes ? 0 : d->speed > 0 ? 0.5 * d->speed + 0.5 * rate : rate;
  d->sample_at = now;
  d->sample_bytes = got;
  WebKitURIResponse* response = webkit_download_get_response(download);
  const guint64 total = response ? webkit_uri_response_get_content_length(response) : 0;
  set_row_status(d->row, progress_text(got, total, d->speed),
                 total ? webkit_download_get_estimated_progress(download) : -1);
  return G_SOURCE_CONTINUE;
}

void start_saving(Download* d) {
  d->files.folder = downloads_folder();
  if (const int error = reserve_download_name(d->files)) {
    end_unsaved(d, "Cannot save in " + d->files.folder + ": " + std::strerror(error));
    test_log("failed", std::strerror(error));
    webkit_download_cancel(d->download);
    return;
  }
  d->name = d->files.final_name;
  g_autofree gchar* uri = g_filename_to_uri(d->files.partial_path().c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(d->download, FALSE);
  webkit_download_set_destination(d->download, uri);
  set_running(d, true);
  d->sample_at = g_get_monotonic_time();
  show(d, RowState::Running, "Starting…");
  g_timeout_add_full(G_PRIORITY_DEFAULT, kStatusIntervalMs, refresh_status,
                     g_object_ref(d->download), g_object_unref);
}

// Whether the user asked for this download from the page itself: the top-level document's
// click on a link to it, or the context menu; or a download attribute's link (the engine
// honours it only for an address of the clicking document's origin) of the page's own origin,
// followed with the user's gesture.
bool asked_by_user(WindowDownloads& w, WebKitDownload* download) {
  const std::string address =
      without_fragment(webkit_uri_request_get_uri(webkit_download_get_request(download)));
  if (const Seen* click = find_seen(w.clicks, address)) {
    const bool activated = click->flag;
    std::erase_if(w.clicks, [&](const Seen& s) { return &s == click; });
    return activated;
  }
  if (find_seen(w.responses, address)) return false;  // a document load some frame started
  const Seen* navigation = find_seen(w.navigations, address);
  const char* page = webkit_web_view_get_uri(w.view);
  return navigation && navigation->flag && page && core::of_page_origin(address, page);
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  Download* d = download_of(download);
  if (!d->owner || d->done) {
    webkit_download_cancel(download);
    return TRUE;
  }
  WindowDownloads& w = *d->owner;
  WebKitURIResponse* response = webkit_download_get_response(download);
  std::string name = suggested ? suggested : "";
  if (name.empty()) {
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    const char* type = response ? webkit_uri_response_get_mime_type(response) : nullptr;
    name = core::name_from_address(uri ? uri : "", type ? type : "");
  }
  d->files.cleaned = core::clean_download_name(name);
  d->name = d->files.cleaned;

  core::DownloadFacts facts;
  facts.asked_by_user = asked_by_user(w, download);
  facts.started_on_page = 0;  // counted when it started
  facts.waiting = w.waiting;
  if (const guint64 length = response ? webkit_uri_response_get_content_length(response) : 0) {
    facts.announced_size = length;
  }
  facts.max_bytes = d->max_bytes;
  const core::DownloadDecision decision = core::decide_download(facts);
  switch (decision.start) {
    case core::DownloadStart::Save:
      start_saving(d);
      break;
    case core::DownloadStart::Ask: {
      set_asking(d, true);
      std::string status = "Not started by your click on this page. Save it?";
      if (facts.announced_size) {
        g_autofree gchar* size = g_format_size(*facts.announced_size);
        status = std::string(size) + ". " + status;
      }
      show(d, RowState::Asking, status);
      test_log("asking", d->name);
      break;
    }
    case core::DownloadStart::Refuse:
      test_log("refused", decision.reason);
      if (facts.announced_size && *facts.announced_size > d->max_bytes) {
        end_unsaved(d, decision.reason);
      } else {
        // Refused for their number: one row counts them all.
        d->failed = d->done = true;
        GtkWidget* row = d->row.row;
        d->owner = nullptr;
        remove_download_row(w.list, row);
        note_refused_download(w.list, decision.reason);
      }
      webkit_download_cancel(download);
      break;
  }
  return TRUE;
}

void on_received_data(WebKitDownload* download, guint64, gpointer) {
  Download* d = download_of(download);
  if (!d->done && webkit_download_get_received_data_length(download) > d->max_bytes) {
    // An endless or lying body stops here; the failure handler cleans up.
    d->stopped = true;
    webkit_download_cancel(download);
  }
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  Download* d = download_of(download);
  if (d->done && !d->failed) return;  // already in place: nothing to take back
  const bool had_reason = d->failed;  // refused or discarded: the row already says why
  const bool cancelled =
      g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  if (d->stopped) {
    end_unsaved(d, core::too_large_text(d->max_bytes));
    test_log("stopped", core::too_large_text(d->max_bytes));
    return;
  }
  if (had_reason) {
    remove_download_leftovers(d->files);
    return;
  }
  end_unsaved(d, cancelled ? std::string("Cancelled") : std::string("Failed: ") + error->message);
  test_log(cancelled ? "cancelled" : "failed", error->message);
}

void on_finished(WebKitDownload* download, gpointer) {
  Download* d = download_of(download);
  if (d->failed || d->done) return;
  if (!move_download_into_place(d->files)) {
    const int error = errno;
    end_unsaved(d, std::string("Failed: ") + std::strerror(error));
    test_log("failed", std::strerror(error));
    return;
  }
  d->done = true;
  set_running(d, false);
  d->name = d->files.final_name;
  g_autofree gchar* size = g_format_size(webkit_download_get_received_data_length(download));
  show(d, RowState::Saved, std::string("Saved, ") + size);
  test_log("saved", d->files.final_path());
}

void on_cancel_clicked(GtkButton*, gpointer data) {
  webkit_download_cancel(static_cast<Download*>(data)->download);
}

void on_save_clicked(GtkButton*, gpointer data) {
  auto* d = static_cast<Download*>(data);
  if (!d->asking) return;
  set_asking(d, false);
  start_saving(d);
}

void on_discard_clicked(GtkButton*, gpointer data) {
  auto* d = static_cast<Download*>(data);
  if (!d->asking) return;
  test_log("discarded", d->name);
  end_unsaved(d, "Discarded");
  webkit_download_cancel(d->download);
  if (WindowDownloads* w = d->owner) {
    d->owner = nullptr;
    remove_download_row(w->list, d->row.row);
  }
}

void on_open_clicked(GtkButton* button, gpointer data) {
  auto* d = static_cast<Download*>(data);
  g_autofree gchar* uri = g_filename_to_uri(d->files.final_path().c_str(), nullptr, nullptr);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkAppLaunchContext) launch =
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(button)));
  if (!g_app_info_launch_default_for_uri(uri, G_APP_LAUNCH_CONTEXT(launch), &error)) {
    set_row_status(d->row, std::string("Cannot open: ") + error->message, -1);
  }
}

void on_reveal_clicked(GtkButton*, gpointer data) {
  auto* d = static_cast<Download*>(data);
  const std::vector<std::string> items{d->files.final_path()};
  if (auto r = platform::native_revealer().show_items(d->files.folder, items); !r) {
    set_row_status(d->row, "Cannot show the folder: " + r.error().display(), -1);
  }
}

void on_row_destroy(GtkWidget*, gpointer data) {
  auto* d = static_cast<Download*>(data);
  if (WindowDownloads* w = d->owner) {
    if (d->asking) --w->waiting;
    if (d->running) --w->running;
  }
  d->owner = nullptr;  // the list may be going too: nothing more is shown
  d->asking = d->running = false;
  d->row = {};
  if (!d->done) {
    // The window closed (or the row went) with the download unfinished: it leaves nothing.
    end_unsaved(d, "Cancelled");
    webkit_download_cancel(d->download);
  }
}

void free_download(gpointer data) {
  delete static_cast<Download*>(data);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  auto* w =
      view ? static_cast<WindowDownloads*>(g_object_get_data(G_OBJECT(view), kWindowKey)) : nullptr;
  if (!w) {
    webkit_download_cancel(download);  // no window of ours to show it in
    return;
  }
  core::DownloadFacts facts;
  facts.asked_by_user = true;  // only the count is known yet
  facts.started_on_page = w->started_on_page;
  if (auto decision = core::decide_download(facts); decision.start == core::DownloadStart::Refuse) {
    test_log("refused", decision.reason);
    note_refused_download(w->list, decision.reason);
    webkit_download_cancel(download);
    return;
  }
  ++w->started_on_page;
  auto* d = new Download{};
  d->download = download;
  d->owner = w;
  d->max_bytes = max_download_bytes();
  g_object_set_data_full(G_OBJECT(download), kDownloadKey, d, free_download);
  d->row = add_download_row(w->list);
  d->name = without_fragment(webkit_uri_request_get_uri(webkit_download_get_request(download)));
  show(d, RowState::Starting, "Starting…");
  // The row keeps the download (and so this record) for its buttons; a download still running
  // when its row goes (the window closed) is cancelled and leaves nothing.
  g_object_set_data_full(G_OBJECT(d->row.row), "qm-download-ref", g_object_ref(download),
                         g_object_unref);
  g_signal_connect(d->row.row, "destroy", G_CALLBACK(on_row_destroy), d);
  g_signal_connect(d->row.cancel, "clicked", G_CALLBACK(on_cancel_clicked), d);
  g_signal_connect(d->row.save, "clicked", G_CALLBACK(on_save_clicked), d);
  g_signal_connect(d->row.discard, "clicked", G_CALLBACK(on_discard_clicked), d);
  g_signal_connect(d->row.open, "clicked", G_CALLBACK(on_open_clicked), d);
  g_signal_connect(d->row.reveal, "clicked", G_CALLBACK(on_reveal_clicked), d);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

// ---- What the window learns about where downloads come from -------------------------------

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), "download-link") != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sb)"))) return TRUE;
  const gchar* href = nullptr;
  gboolean activated = FALSE;
  g_variant_get(params, "(&sb)", &href, &activated);
  remember(static_cast<WindowDownloads*>(data)->clicks, without_fragment(href), activated);
  return TRUE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit,
                         gpointer data) {
  auto* w = static_cast<WindowDownloads*>(data);
  // Whatever the menu saves of what was under the pointer, the user chose it.
  for (const gchar* uri :
       {webkit_hit_test_result_get_link_uri(hit), webkit_hit_test_result_get_image_uri(hit),
        webkit_hit_test_result_get_media_uri(hit)}) {
    if (uri) remember(w->clicks, without_fragment(uri), true);
  }
  return FALSE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  remember(
      static_cast<WindowDownloads*>(data)->navigations,
      without_fragment(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))),
      webkit_navigation_action_is_user_gesture(action));
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new top-level document: a new page for the download count.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WindowDownloads*>(data)->started_on_page = 0;
}

// ---- Closing the window while downloads run ------------------------------------------------

void on_question_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* w = static_cast<WindowDownloads*>(data);
  w->question = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (response == GTK_RESPONSE_ACCEPT) {
    w->close_confirmed = true;
    gtk_window_close(w->window);  // the rows go with it, and their downloads with them
  } else {
    gtk_widget_grab_focus(GTK_WIDGET(w->view));
  }
}

gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<WindowDownloads*>(data);
  if (w->close_confirmed || w->running == 0) return FALSE;
  if (w->question) {
    gtk_window_present(GTK_WINDOW(w->question));
    return TRUE;
  }
  const std::string text =
      w->running == 1 ? std::string("Cancel the download and close?")
                      : "Cancel the " + std::to_string(w->running) + " downloads and close?";
  GtkWidget* dialog = gtk_message_dialog_new(
      w->window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog), "%s",
      w->running == 1 ? "A download is still running. Closing the window stops it and keeps "
                        "nothing of it."
                      : "Downloads are still running. Closing the window stops them and keeps "
                        "nothing of them.");
  gtk_window_set_title(GTK_WINDOW(dialog), text.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Keep Downloading", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel and Close", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_signal_connect(dialog, "response", G_CALLBACK(on_question_response), w);
  w->question = dialog;
  gtk_widget_show(dialog);
  test_log("close question", text);
  return TRUE;
}

#ifdef QUILLMERE_TEST_BUILD
// Test build: where the keyboard focus goes, by accessible name ("page" for the webview).
void log_focus(GtkWindow*, GtkWidget* widget, gpointer data) {
  std::string name = "none";
  if (widget == GTK_WIDGET(static_cast<WindowDownloads*>(data)->view)) {
    name = "page";
  } else if (widget) {
    const char* a11y = atk_object_get_name(gtk_widget_get_accessible(widget));
    name = a11y && *a11y ? a11y : G_OBJECT_TYPE_NAME(widget);
  }
  test_log("focus", name);
}
#endif

}  // namespace

std::string downloads_folder() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (xdg && *xdg) return xdg;
  g_autofree gchar* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
  return fallback;
}

void remove_running_downloads() {
  remove_unfinished_download_files();
}

void handle_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

void note_response_decision(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
  auto* w = static_cast<WindowDownloads*>(g_object_get_data(G_OBJECT(view), kWindowKey));
  if (!w) return;
  remember(w->responses,
           without_fragment(
               webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision))),
           webkit_response_policy_decision_is_main_frame_main_resource(decision));
}

GtkWidget* attach_download_list(GtkWindow* window, WebKitWebView* view) {
  auto* w = new WindowDownloads{};
  w->window = window;
  w->view = view;
  w->list.view = view;
  build_download_list(w->list);
  g_object_set_data_full(G_OBJECT(view), kWindowKey, w,
                         [](gpointer p) { delete static_cast<WindowDownloads*>(p); });
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), w);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), w);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), w);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), w);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_window_delete), w);
#ifdef QUILLMERE_TEST_BUILD
  g_signal_connect(window, "set-focus", G_CALLBACK(log_focus), w);
#endif
  return w->list.frame;
}

}  // namespace qm::shell::gtk
