#pragma once
// Printing without a grab on the window: the print dialog stays over the window but never
// stops the user from closing it. A page's print() opens the dialog only when none is open and
// no cool-down runs: after each dialog a page opened, its document's next print() calls are
// ignored for 2 s, then 4, 8, 16 and 32 s (as a browser throttles pages that print again and
// again); a new document starts afresh, and the user's own Ctrl+P always opens it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace qm::shell::gtk {

void attach_print_dialog(GtkWindow* window, WebKitWebView* view);

// The user asked (Ctrl+P): the dialog opens unless one is open already.
void print_by_user(WebKitWebView* view);

}  // namespace qm::shell::gtk
