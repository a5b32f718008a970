#include "shell/gtk/downloads.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "config/constants.hpp"
#include "platform/item_revealer.hpp"
#include "platform/random_text.hpp"
#include "shell/core/download_name.hpp"

namespace qm::shell::gtk {

namespace {

constexpr const char* kListKey = "qm-download-list";
constexpr const char* kDownloadKey = "qm-download";
constexpr unsigned kMaxNumbered = 10000;

struct DownloadList {
  GtkWidget* frame = nullptr;  // owned by the window's widget tree
  GtkWidget* rows = nullptr;
};

// One download: its row in the list and the names it holds on disk.
struct Download {
  WebKitDownload* download = nullptr;  // not owned: this record lives on it
  std::string folder;
  std::string cleaned;        // the cleaned suggested name that numbered names derive from
  unsigned number = 0;        // which of them final_name is
  std::string final_name;     // reserved (an empty placeholder) until the bytes are in place
  dev_t placeholder_dev = 0;  // the placeholder file, so only it is ever removed
  ino_t placeholder_ino = 0;
  std::string partial_name;  // hidden, beside it
  bool failed = false;
  bool done = false;
  GtkWidget* row = nullptr;
  GtkWidget* name = nullptr;
  GtkWidget* progress = nullptr;
  GtkWidget* status = nullptr;
  GtkWidget* cancel = nullptr;
  GtkWidget* open = nullptr;
  GtkWidget* reveal = nullptr;
};

void test_log([[maybe_unused]] const char* what, [[maybe_unused]] const std::string& text) {
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] download %s: %s\n", what, text.c_str());
  std::fflush(stderr);
#endif
}

std::string path_in(const std::string& folder, const std::string& name) {
  return folder + "/" + name;
}

// Reserves the first free name "name", "name (1)", ... with an exclusively created empty file.
// Returns 0 or the errno of the failure.
int reserve_name(Download* d) {
  for (unsigned n = 0; n < kMaxNumbered; ++n) {
    std::string candidate = core::numbered_download_name(d->cleaned, n);
    int fd = open(path_in(d->folder, candidate).c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      struct stat st {};
      fstat(fd, &st);
      close(fd);
      d->final_name = candidate;
      d->number = n;
      d->placeholder_dev = st.st_dev;
      d->placeholder_ino = st.st_ino;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Removes the reservation if it is still our empty placeholder: a file put there in its place
// is left alone.
void release_name(Download* d) {
  if (d->final_name.empty()) return;
  const std::string path = path_in(d->folder, d->final_name);
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
      st.st_dev == d->placeholder_dev && st.st_ino == d->placeholder_ino) {
    unlink(path.c_str());
  }
  d->final_name.clear();
}

// Moves the finished partial file to the reserved name, or to the next free one should the
// name have been taken meanwhile; never replaces a file.
bool move_into_place(Download* d) {
  const std::string partial = path_in(d->folder, d->partial_name);
  release_name(d);
  for (unsigned n = d->number; n < kMaxNumbered; ++n) {
    std::string candidate = core::numbered_download_name(d->cleaned, n);
    if (renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, path_in(d->folder, candidate).c_str(),
                  RENAME_NOREPLACE) == 0) {
      d->final_name = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

void remove_leftovers(Download* d) {
  if (!d->partial_name.empty()) {
    const std::string partial = path_in(d->folder, d->partial_name);
    unlink(partial.c_str());
    unlink((partial + ".wkdownload").c_str());
  }
  release_name(d);
}

void set_status(Download* d, const std::string& text) {
  if (d->row) gtk_label_set_text(GTK_LABEL(d->status), text.c_str());
}

void set_name(Download* d, const std::string& text) {
  if (d->row) gtk_label_set_text(GTK_LABEL(d->name), text.c_str());
}

std::string size_text(guint64 bytes) {
  g_autofree gchar* s = g_format_size(bytes);
  return s;
}

// Every download record alive, so that an exit that destroys no window still removes what
// running downloads hold on disk. Exits may come from another thread than the window's.
std::mutex g_live_mutex;
std::set<Download*> g_live;

void free_download(gpointer data) {
  auto* d = static_cast<Download*>(data);
  {
    std::lock_guard lock(g_live_mutex);
    g_live.erase(d);
  }
  delete d;
}

Download* download_of(WebKitDownload* download) {
  return static_cast<Download*>(g_object_get_data(G_OBJECT(download), kDownloadKey));
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  Download* d = download_of(download);
  d->folder = downloads_folder();
  d->cleaned = core::clean_download_name(suggested ? suggested : "");
  set_name(d, d->cleaned);
  // The partial file's tag is drawn before the name is reserved: a failed draw leaves nothing.
  const auto tag = platform::random_alphanumeric(16);
  std::string problem;
  if (!tag) {
    problem = tag.error().display();
  } else if (g_mkdir_with_parents(d->folder.c_str(), 0755) != 0) {
    problem = std::strerror(errno);
  } else if (const int error = reserve_name(d)) {
    problem = std::strerror(error);
  }
  if (!problem.empty()) {
    d->failed = true;
    set_status(d, "Cannot save in " + d->folder + ": " + problem);
    test_log("failed", problem);
    webkit_download_cancel(download);
    return TRUE;
  }
  set_name(d, d->final_name);
  d->partial_name = "." + d->final_name + "." + *tag + ".part";
  g_autofree gchar* uri =
      g_filename_to_uri(path_in(d->folder, d->partial_name).c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  return TRUE;
}

void on_progress(WebKitDownload* download, GParamSpec*, gpointer) {
  Download* d = download_of(download);
  if (d->done || !d->row) return;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(d->progress),
                                webkit_download_get_estimated_progress(download));
  const guint64 got = webkit_download_get_received_data_length(download);
  WebKitURIResponse* response = webkit_download_get_response(download);
  const guint64 total = response ? webkit_uri_response_get_content_length(response) : 0;
  set_status(d, total ? size_text(got) + " of " + size_text(total) : size_text(got));
}

void finish_row(Download* d) {
  d->done = true;
  if (!d->row) return;
  gtk_widget_hide(d->cancel);
  gtk_widget_hide(d->progress);
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* d = static_cast<Download*>(data);
  if (d->done && !d->failed) return;  // already in place: nothing to take back
  const bool refused = d->failed;     // no name could be reserved; the row says why
  d->failed = true;
  remove_leftovers(d);
  finish_row(d);
  const bool cancelled =
      g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  if (!refused) {
    set_status(d, cancelled ? std::string("Cancelled") : std::string("Failed: ") + error->message);
  }
  test_log(cancelled ? "cancelled" : "failed", error->message);
}

void on_finished(WebKitDownload*, gpointer data) {
  auto* d = static_cast<Download*>(data);
  if (d->failed) return;
  if (!move_into_place(d)) {
    const int error = errno;
    d->failed = true;
    remove_leftovers(d);
    finish_row(d);
    set_status(d, std::string("Failed: ") + std::strerror(error));
    test_log("failed", std::strerror(error));
    return;
  }
  finish_row(d);
  set_name(d, d->final_name);
  set_status(d, "Saved");
  if (d->row) {
    gtk_widget_show(d->open);
    gtk_widget_show(d->reveal);
  }
  test_log("saved", path_in(d->folder, d->final_name));
}

void on_cancel_clicked(GtkButton*, gpointer data) {
  webkit_download_cancel(static_cast<Download*>(data)->download);
}

void on_open_clicked(GtkButton* button, gpointer data) {
  auto* d = static_cast<Download*>(data);
  g_autofree gchar* uri =
      g_filename_to_uri(path_in(d->folder, d->final_name).c_str(), nullptr, nullptr);
  g_autoptr(GError) error = nullptr;
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(button)));
  g_autoptr(GdkAppLaunchContext) launch =
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window)));
  if (!g_app_info_launch_default_for_uri(uri, G_APP_LAUNCH_CONTEXT(launch), &error)) {
    set_status(d, std::string("Cannot open: ") + error->message);
  }
}

void on_reveal_clicked(GtkButton*, gpointer data) {
  auto* d = static_cast<Download*>(data);
  const std::vector<std::string> items{path_in(d->folder, d->final_name)};
  if (auto r = platform::native_revealer().show_items(d->folder, items); !r) {
    set_status(d, "Cannot show the folder: " + r.error().display());
  }
}

GtkWidget* button(const char* label, GCallback cb, Download* d) {
  GtkWidget* b = gtk_button_new_with_label(label);
  g_signal_connect(b, "clicked", cb, d);
  return b;
}

void add_row(DownloadList* list, Download* d) {
  d->row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  d->name = gtk_label_new("");
  gtk_label_set_ellipsize(GTK_LABEL(d->name), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_max_width_chars(GTK_LABEL(d->name), 40);
  gtk_label_set_xalign(GTK_LABEL(d->name), 0);
  d->progress = gtk_progress_bar_new();
  gtk_widget_set_valign(d->progress, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(d->progress, 120, -1);
  d->status = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(d->status), 0);
  gtk_label_set_ellipsize(GTK_LABEL(d->status), PANGO_ELLIPSIZE_END);
  d->cancel = button("Cancel", G_CALLBACK(on_cancel_clicked), d);
  d->open = button("Open", G_CALLBACK(on_open_clicked), d);
  d->reveal = button("Show in folder", G_CALLBACK(on_reveal_clicked), d);
  GtkBox* row = GTK_BOX(d->row);
  gtk_box_pack_start(row, d->name, FALSE, FALSE, 0);
  gtk_box_pack_start(row, d->progress, FALSE, FALSE, 0);
  gtk_box_pack_start(row, d->status, TRUE, TRUE, 0);
  gtk_box_pack_end(row, d->reveal, FALSE, FALSE, 0);
  gtk_box_pack_end(row, d->open, FALSE, FALSE, 0);
  gtk_box_pack_end(row, d->cancel, FALSE, FALSE, 0);
  g_object_set_data(G_OBJECT(d->row), "qm-cancel", d->cancel);
  gtk_widget_show_all(d->row);
  gtk_widget_hide(d->open);
  gtk_widget_hide(d->reveal);
  gtk_box_pack_start(GTK_BOX(list->rows), d->row, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(list->rows), d->row, 0);  // newest first
  gtk_widget_show(list->frame);
}

void on_row_destroy(GtkWidget*, gpointer data) {
  auto* d = static_cast<Download*>(data);
  d->row = nullptr;
  if (!d->done) {
    d->failed = true;
    d->done = true;
    remove_leftovers(d);
    webkit_download_cancel(d->download);
  }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  auto* list =
      view ? static_cast<DownloadList*>(g_object_get_data(G_OBJECT(view), kListKey)) : nullptr;
  if (!list) {
    webkit_download_cancel(download);  // no window of ours to show it in
    return;
  }
  auto* d = new Download{};
  d->download = download;
  {
    std::lock_guard lock(g_live_mutex);
    g_live.insert(d);
  }
  g_object_set_data_full(G_OBJECT(download), kDownloadKey, d, free_download);
  add_row(list, d);
  // The row keeps the download (and so this record) for its buttons; a download still running
  // when its row goes (the window closed) is cancelled and leaves nothing.
  g_object_set_data_full(G_OBJECT(d->row), "qm-download-ref", g_object_ref(download),
                         g_object_unref);
  g_signal_connect(d->row, "destroy", G_CALLBACK(on_row_destroy), d);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "notify::estimated-progress", G_CALLBACK(on_progress), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), d);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), d);
}

void on_close_list(GtkButton*, gpointer data) {
  auto* list = static_cast<DownloadList*>(data);
  // Finished rows go; running ones stay listed, out of sight.
  g_autoptr(GList) rows = gtk_container_get_children(GTK_CONTAINER(list->rows));
  for (GList* r = rows; r; r = r->next) {
    GtkWidget* row = GTK_WIDGET(r->data);
    if (!gtk_widget_get_visible(GTK_WIDGET(g_object_get_data(G_OBJECT(row), "qm-cancel"))))
      gtk_widget_destroy(row);
  }
  gtk_widget_hide(list->frame);
}

}  // namespace

std::string downloads_folder() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (xdg && *xdg) return xdg;
  g_autofree gchar* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
  return fallback;
}

void remove_running_downloads() {
  std::lock_guard lock(g_live_mutex);
  for (Download* d : g_live) {
    if (d->done) continue;
    d->failed = true;
    d->done = true;
    remove_leftovers(d);
  }
}

void handle_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

GtkWidget* attach_download_list(WebKitWebView* view) {
  auto* list = new DownloadList{};
  list->frame = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_name(list->frame, "qm-downloads");
  GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget* title = gtk_label_new("Downloads");
  gtk_widget_set_margin_start(title, 8);
  GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_MENU);
  gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
  gtk_widget_set_tooltip_text(close, "Hide the download list");
  gtk_box_pack_start(GTK_BOX(header), title, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(header), close, FALSE, FALSE, 0);
  list->rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_container_set_border_width(GTK_CONTAINER(list->rows), 6);
  gtk_box_pack_start(GTK_BOX(list->frame), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE,
                     FALSE, 0);
  gtk_box_pack_start(GTK_BOX(list->frame), header, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(list->frame), list->rows, FALSE, FALSE, 0);
  gtk_widget_show_all(list->frame);
  gtk_widget_set_no_show_all(list->frame, TRUE);
  gtk_widget_hide(list->frame);
  g_signal_connect(close, "clicked", G_CALLBACK(on_close_list), list);
  g_object_set_data_full(G_OBJECT(view), kListKey, list,
                         [](gpointer p) { delete static_cast<DownloadList*>(p); });
  return list->frame;
}

}  // namespace qm::shell::gtk
