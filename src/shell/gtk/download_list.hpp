#pragma once
// The window's downloads list: below the page, newest first, scrolling within a fixed height so
// the page keeps the window; hidden while empty. Esc or its Close button hides it and gives the
// page the focus back. Widgets and their names only; downloads.cpp decides what they show.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

namespace qm::shell::gtk {

// The tallest the rows may make the list, in pixels: three rows and a half, the half telling
// that it scrolls.
inline constexpr int kDownloadListMaxHeight = 160;

struct DownloadList {
  WebKitWebView* view = nullptr;
  GtkWidget* frame = nullptr;     // owned by the window's widget tree
  GtkWidget* scroller = nullptr;  // GtkScrolledWindow
  GtkWidget* rows = nullptr;      // GtkListBox
  GtkWidget* clear = nullptr;     // "Clear finished"
  GtkWidget* close = nullptr;
  GtkWidget* notice = nullptr;  // a row for downloads refused without rows of their own
  unsigned refused = 0;         // how many the notice counts
};

// What a row is showing.
enum class RowState { Starting, Asking, Running, Saved, Ended };

struct DownloadRow {
  GtkWidget* row = nullptr;  // GtkListBoxRow, owned by the list
  GtkWidget* name = nullptr;
  GtkWidget* status = nullptr;
  GtkWidget* progress = nullptr;
  GtkWidget* cancel = nullptr;
  GtkWidget* save = nullptr;
  GtkWidget* discard = nullptr;
  GtkWidget* open = nullptr;
  GtkWidget* reveal = nullptr;
  RowState state = RowState::Starting;
};

// Builds the list's widgets; the frame is hidden until a row is added.
void build_download_list(DownloadList& list);

// A new row at the top of the list, which is shown and scrolled to it. Its buttons are not
// connected yet.
DownloadRow add_download_row(DownloadList& list);

// Shows the row's state: which buttons, the file name on it and in every control's
// accessible name ("Cancel download report.csv"), and the status line.
void show_row(DownloadList& list, DownloadRow& row, RowState state, const std::string& name,
              const std::string& status);

// The status line alone, for progress.
void set_row_status(DownloadRow& row, const std::string& status, double fraction);

// Removes a row; the page gets the focus when the row held it, and the list hides when empty.
void remove_download_row(DownloadList& list, GtkWidget* row);

// The list's row that tells how many downloads were refused without a row, and why.
void note_refused_download(DownloadList& list, const std::string& reason);

// Hides the list, dropping its finished rows, and gives the page the focus.
void close_download_list(DownloadList& list);

// "1.2 MB of 10.5 MB, 3.4 MB/s": sizes as the desktop writes them.
std::string progress_text(std::uint64_t received, std::uint64_t total, double bytes_per_second);

}  // namespace qm::shell::gtk
