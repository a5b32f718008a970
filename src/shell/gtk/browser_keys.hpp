#pragma once
// The browser keys a page gets when it does not take them itself: F5 and Ctrl+R reload,
// Ctrl+Shift+R reloads past the cache, Alt+Left/Alt+Right go back/forward, Ctrl+F finds,
// Ctrl+P prints. The resulting navigations pass the navigation hooks like any other.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace qm::shell::gtk {

void attach_browser_keys(GtkWindow* window, WebKitWebView* view);

}  // namespace qm::shell::gtk
