#pragma once
// "Inspect Element" in the page's context menu belongs to developer tools: with them off the
// menu does not offer it, whatever the engine puts in.
#include <webkit2/webkit2.h>

namespace qm::shell::gtk {

// With developer tools off, takes "Inspect Element" out of `menu`, with the separator that set
// it apart when nothing but another separator or the menu's end follows; with them on, leaves
// the menu as it is.
void fit_inspect_element(WebKitContextMenu* menu, bool devtools);

// The view's context menus offer "Inspect Element" only while its settings allow developer tools.
void inspect_only_with_devtools(WebKitWebView* view);

}  // namespace qm::shell::gtk
