#include "shell/gtk/browser_keys.hpp"

#include <cstdio>

#include "shell/gtk/find_bar.hpp"
#include "shell/gtk/print_dialog.hpp"

namespace qm::shell::gtk {

namespace {

void test_log([[maybe_unused]] const char* what) {
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] browser key: %s\n", what);
  std::fflush(stderr);
#endif
}

// Alt+Left/Alt+Right: the web process takes these as its own default action and reports them
// handled without moving in history, so they never come back up; they are the window's, taken
// before the page sees them.
gboolean on_history_key(GtkWidget*, GdkEventKey* e, gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(data);
  if ((e->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK)) != GDK_MOD1_MASK) {
    return FALSE;
  }
  if (e->keyval == GDK_KEY_Left || e->keyval == GDK_KEY_KP_Left) {
    test_log("back");
    if (webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
    return TRUE;
  }
  if (e->keyval == GDK_KEY_Right || e->keyval == GDK_KEY_KP_Right) {
    test_log("forward");
    if (webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
    return TRUE;
  }
  return FALSE;
}

// Connected after the window's own handling, so it sees only keys that neither a widget nor
// the page took: the webview hands a key back up only when the page did not handle it
// (preventDefault keeps it the page's).
gboolean on_key(GtkWidget*, GdkEventKey* e, gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(data);
  // Alt can come with GDK's virtual Meta as well (both on Mod1): look at the real three only.
  const guint mods = e->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
  const guint key = gdk_keyval_to_lower(e->keyval);
  const bool ctrl = mods == GDK_CONTROL_MASK;
  const bool ctrl_shift = mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  if ((key == GDK_KEY_F5 && mods == 0) || (ctrl && key == GDK_KEY_r)) {
    test_log("reload");
    webkit_web_view_reload(view);
  } else if ((ctrl_shift && key == GDK_KEY_r) ||
             (key == GDK_KEY_F5 && (mods == GDK_SHIFT_MASK || ctrl))) {
    test_log("reload bypassing the cache");
    webkit_web_view_reload_bypass_cache(view);
  } else if (ctrl && key == GDK_KEY_f) {
    test_log("find");
    open_find_bar(view);
  } else if (ctrl && key == GDK_KEY_p) {
    test_log("print");
    print_by_user(view);
  } else {
    return FALSE;
  }
  return TRUE;
}

}  // namespace

void attach_browser_keys(GtkWindow* window, WebKitWebView* view) {
  g_signal_connect_object(window, "key-press-event", G_CALLBACK(on_history_key), view,
                          GConnectFlags{});
  g_signal_connect_object(window, "key-press-event", G_CALLBACK(on_key), view, G_CONNECT_AFTER);
}

}  // namespace qm::shell::gtk
