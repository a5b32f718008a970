#pragma once
// Notices from the shell about what the user just did (an address no app is set up to open,
// an update package kept in Downloads): a bar above the page, in the style of the permission
// bar, with Close. It goes when closed or when the next page commits.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace qm::shell::gtk {

// The view's notice bar (hidden until a notice comes), kept with the view.
GtkWidget* attach_notice_bar(WebKitWebView* view);

// Shows text in the view's bar, replacing an earlier notice.
void show_notice(WebKitWebView* view, const std::string& text);

}  // namespace qm::shell::gtk
