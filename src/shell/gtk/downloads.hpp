#pragma once
// Page downloads: saved into the user's Downloads folder under a free name, never over an
// existing file, written to a hidden partial file first; listed in the window (download_list).
// A download the user did not ask for from the page itself (a frame's, a script's on its own)
// waits in the list for Save or Discard; sizes and counts are bounded (core/download_rules).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace qm::shell::gtk {

// The folder downloads go to: the XDG download folder, else $HOME/Downloads.
std::string downloads_folder();

// Takes every download started in the context. A download of a view without a list is
// cancelled.
void handle_downloads(WebKitWebContext* context);

// The clean-up of every end for downloads: removes the hidden partial files and the reserved
// (still empty) names of downloads not yet in place. Closing a window does it for its own
// downloads; an end that closes no window (a page's exit, SIGTERM/SIGINT/SIGHUP) calls this.
// Any thread, any number of times; not from inside a signal handler (it takes a lock).
void remove_running_downloads();

// The window's download list (hidden until the first download), kept with the view. Closing
// the window while a download runs asks first.
GtkWidget* attach_download_list(GtkWindow* window, WebKitWebView* view);

// Notes a response decision of the view, so that a download it turns into is known to come
// from a document load rather than a link's download attribute.
void note_response_decision(WebKitWebView* view, WebKitResponsePolicyDecision* decision);

}  // namespace qm::shell::gtk
