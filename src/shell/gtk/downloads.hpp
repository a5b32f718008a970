#pragma once
// Page downloads: saved into the user's Downloads folder under a free name, never over an
// existing file, written to a hidden partial file first; listed in the window with progress,
// cancel, open and show-in-folder.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace qm::shell::gtk {

// The folder downloads go to: the XDG download folder, else $HOME/Downloads.
std::string downloads_folder();

// Takes every download started in the context. A download of a view without a list is
// cancelled.
void handle_downloads(WebKitWebContext* context);

// Removes the names and partial files of downloads still running; for an exit that ends the
// process without closing its windows.
void remove_running_downloads();

// The window's download list (hidden until the first download), kept with the view.
GtkWidget* attach_download_list(WebKitWebView* view);

}  // namespace qm::shell::gtk
