#pragma once
// What the shell's own widgets tell assistive technologies (through ATK): names that say what a
// control does, links between a control and the text about it, announcements of changes, and
// where the keyboard goes when a shell widget closes.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace qm::shell::gtk {

// Sets the accessible name (and the role, unless ATK_ROLE_INVALID).
void name_widget(GtkWidget* widget, const std::string& name, AtkRole role = ATK_ROLE_INVALID);
void describe_widget(GtkWidget* widget, const std::string& description);
// `target` is labelled (or described) by `text`, and the reverse relation is set on `text`.
void link_text(GtkWidget* target, GtkWidget* text, AtkRelationType relation);
// Tells listeners that an already shown widget shows something new, as its first appearance
// does: screen readers present alerts and notifications when they become showing.
void announce_again(GtkWidget* widget);

// Whether the window's keyboard focus is inside `widget` (or nowhere).
bool holds_focus(GtkWidget* widget);
// The keyboard goes back to the page.
void focus_page(WebKitWebView* view);

// The webview is named by its page's title: where the keyboard lands when it goes back to the
// page, a screen reader then says which page that is.
void name_by_title(WebKitWebView* view);

// Tab from a shell widget into the webview moves the page's focus at once (to its first element,
// or the one after the element it last had; Shift+Tab backwards), instead of stopping on the
// document with nothing focused, which the engine makes a Tab stop of its own.
void tab_into_page(WebKitWebView* view);

// The window's access keys (Alt+A, ...) underlined at all times, not only while Alt is held.
void show_access_keys(GtkWindow* window);

// The shell's style (focus rings, its bars' colours) for every widget of the process. Called
// once, after GTK is initialised.
void install_shell_style();

}  // namespace qm::shell::gtk
