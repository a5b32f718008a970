/*
 * Strips "Inspect Element" from page context menus whenever the view's WebKit settings turn
 * developer extras off, hooked in per view through the context-menu signal.
 */
#include "shell/gtk/inspect_menu.hpp"

namespace qm::shell::gtk {

namespace {

bool is_separator(WebKitContextMenuItem* item) {
  return item && webkit_context_menu_item_is_separator(item);
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult*, gpointer) {
  // The setting is read for each menu, so a later settings change applies to the next menu shown.
  fit_inspect_element(
      menu, webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)));
  return FALSE;  // the menu is shown
}

}  // namespace

void fit_inspect_element(WebKitContextMenu* menu, bool devtools) {
  if (devtools) return;
  const guint n = webkit_context_menu_get_n_items(menu);
  // Walks from the end so removals do not shift positions still to be checked. For [Reload,
  // separator, Inspect], i=2 removes Inspect, then the separator before it since nothing follows,
  // and --i steps past that separator.
  for (guint i = n; i-- > 0;) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    if (webkit_context_menu_item_get_stock_action(item) !=
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) {
      continue;
    }
    WebKitContextMenuItem* before =
        i > 0 ? webkit_context_menu_get_item_at_position(menu, i - 1) : nullptr;
    WebKitContextMenuItem* after = webkit_context_menu_get_item_at_position(menu, i + 1);
    webkit_context_menu_remove(menu, item);
    if (is_separator(before) && (!after || is_separator(after))) {
      webkit_context_menu_remove(menu, before);
      --i;
    }
  }
}

void inspect_only_with_devtools(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace qm::shell::gtk
