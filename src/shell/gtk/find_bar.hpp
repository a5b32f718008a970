#pragma once
// Find in page: a bar above the page; Enter finds the next match, Shift+Enter the previous one,
// Esc closes it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace qm::shell::gtk {

// Makes the view's find bar (hidden) and returns it for placing above the view.
GtkWidget* attach_find_bar(WebKitWebView* view);
// Shows the view's find bar with the keyboard in it.
void open_find_bar(WebKitWebView* view);

}  // namespace qm::shell::gtk
