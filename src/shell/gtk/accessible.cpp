/*
 * Gives the GTK shell its accessibility: it names and describes widgets through ATK, links a
 * widget and its label text in both directions, and announces a mapped widget again. It keeps a
 * web view named after its page title and lets Tab move into the view and on into the page.
 * show_access_keys and install_shell_style keep access keys always visible and load the shell's
 * CSS. The signal handlers are captureless lambdas turned into plain function pointers and
 * connected with no user data.
 */
#include "shell/gtk/accessible.hpp"

#include <cstdio>

#include "assets/lookup_asset.hpp"
#include "config/constants.hpp"
#include "shell/gtk/shell_style.hpp"

namespace qm::shell::gtk {

// Passing ATK_ROLE_INVALID leaves the widget's current role alone and sets only the name.
void name_widget(GtkWidget* widget, const std::string& name, AtkRole role) {
  AtkObject* a = gtk_widget_get_accessible(widget);
  if (role != ATK_ROLE_INVALID) atk_object_set_role(a, role);
  atk_object_set_name(a, name.c_str());
}

void describe_widget(GtkWidget* widget, const std::string& description) {
  atk_object_set_description(gtk_widget_get_accessible(widget), description.c_str());
}

void link_text(GtkWidget* target, GtkWidget* text, AtkRelationType relation) {
  AtkObject* t = gtk_widget_get_accessible(target);
  AtkObject* l = gtk_widget_get_accessible(text);
  // Only labelled-by and described-by have a reverse relation; any other relation is added one way
  // only.
  const AtkRelationType reverse = relation == ATK_RELATION_LABELLED_BY ? ATK_RELATION_LABEL_FOR
                                  : relation == ATK_RELATION_DESCRIBED_BY
                                      ? ATK_RELATION_DESCRIPTION_FOR
                                      : ATK_RELATION_NULL;
  atk_object_add_relationship(t, relation, l);
  if (reverse != ATK_RELATION_NULL) atk_object_add_relationship(l, reverse, t);
}

// Sends the showing state again so that assistive tools read the widget once more.
void announce_again(GtkWidget* widget) {
  if (!gtk_widget_get_mapped(widget)) return;  // its showing is announced when it maps
  atk_object_notify_state_change(gtk_widget_get_accessible(widget), ATK_STATE_SHOWING, TRUE);
}

// True when the toplevel has no focus at all, or when the focus is the widget itself or lies
// inside it. A widget that is not inside a window is never treated as holding the focus.
bool holds_focus(GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (!GTK_IS_WINDOW(top)) return false;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top));
  return !focus || focus == widget || gtk_widget_is_ancestor(focus, widget);
}

void focus_page(WebKitWebView* view) {
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

void name_by_title(WebKitWebView* view) {
  // The unary + turns the captureless lambda into a plain function pointer, which can be called
  // directly here and passed to G_CALLBACK.
  auto update = +[](WebKitWebView* v, GParamSpec*, gpointer) {
    const char* title = webkit_web_view_get_title(v);
    // A null or empty title falls back to "Page".
    name_widget(GTK_WIDGET(v), title && *title ? title : "Page");
  };
  // The name is set once now and then again on every change of the title.
  update(view, nullptr, nullptr);
  g_signal_connect(view, "notify::title", G_CALLBACK(update), nullptr);
}

void tab_into_page(WebKitWebView* view) {
  g_signal_connect(
      view, "focus",
      G_CALLBACK(+[](GtkWidget* widget, GtkDirectionType direction, gpointer) -> gboolean {
        // When the view already has focus, or the move is not a Tab move, FALSE leaves focus
        // handling to GTK.
        if (gtk_widget_has_focus(widget) ||
            (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD)) {
          return FALSE;
        }
        // Only a Tab the user pressed: the same key, handed to the page once it has the
        // keyboard, moves the page's focus to its first or last element (or on out of it).
        g_autoptr(GdkEvent) event = gtk_get_current_event();
        // GDK_KEY_ISO_Left_Tab is the keyval Shift+Tab gives, so a backward Tab is covered as
        // well.
        guint key = 0;
        if (!event || gdk_event_get_event_type(event) != GDK_KEY_PRESS ||
            !gdk_event_get_keyval(event, &key) ||
            (key != GDK_KEY_Tab && key != GDK_KEY_ISO_Left_Tab && key != GDK_KEY_KP_Tab)) {
          return FALSE;
        }
        // The view takes focus before the key is emitted again, so the page receives that key as
        // its own.
        gtk_widget_grab_focus(widget);
        gboolean handled = FALSE;
        // The page's handled result is ignored; TRUE says the focus move is done.
        g_signal_emit_by_name(widget, "key-press-event", event, &handled);
        return TRUE;
      }),
      nullptr);
}

void show_access_keys(GtkWindow* window) {
  gtk_window_set_mnemonics_visible(window, TRUE);
  // GTK hides them again when the window loses the keyboard.
  g_signal_connect(window, "notify::mnemonics-visible", G_CALLBACK(+[](GtkWindow* w, GParamSpec*) {
                     // Resets only when the value has turned off; the notify that the reset raises
                     // then finds it on and stops there.
                     if (!gtk_window_get_mnemonics_visible(w)) {
                       gtk_window_set_mnemonics_visible(w, TRUE);
                     }
                   }),
                   nullptr);
}

void install_shell_style() {
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return;
  // Automatic showing and hiding of access keys is turned off for the whole screen, which works
  // together with show_access_keys.
  g_object_set(gtk_settings_get_for_screen(screen), "gtk-auto-mnemonics", FALSE, nullptr);
  auto css = assets::lookup_asset(shell_style(), "/shell.css");
  // When the asset is absent, no style is added and nothing is reported.
  if (!css) return;
  g_autoptr(GtkCssProvider) provider = gtk_css_provider_new();
  g_autoptr(GError) error = nullptr;
  // A load failure is logged to stderr with the shell's prefix, and the screen keeps its default
  // style.
  if (!gtk_css_provider_load_from_data(provider, css->bytes.data(),
                                       static_cast<gssize>(css->bytes.size()), &error)) {
    std::fprintf(stderr, "%s the shell's style does not load: %s\n", config::kLogPrefix.data(),
                 error->message);
    return;
  }
  // Added at application priority, so these rules override the theme's own rules.
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace qm::shell::gtk
