#pragma once
// Web notifications shown as desktop notifications through the freedesktop notification
// service; a click on one brings its window to the front and tells the page. Whether a page may
// show them is asked and decided in consent/ (requests.hpp).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace qm::shell::gtk {

// Shows the view's notifications (ones the page was allowed to show) on the desktop.
void show_desktop_notifications(WebKitWebView* view, GtkWindow* window);

}  // namespace qm::shell::gtk
