/*
 * Carries out the shell's predefined menu items: editing commands go to the window's web view,
 * window commands change or toggle its toplevel, Quit calls the given function and About opens a
 * dialog filled from the item's about object. Each window action does nothing when the window is
 * null.
 */
#include "shell/gtk/menu/predefined_actions.hpp"

namespace qm::shell::gtk {

namespace {

using core::Predefined;

void edit(WindowEntry* w, const char* command) {
  if (w) webkit_web_view_execute_editing_command(w->view, command);
}

// False when the window has no GdkWindow yet, so Maximize and Fullscreen then take the setting
// branch.
bool in_state(WindowEntry* w, GdkWindowState state) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w->window));
  return gw && (gdk_window_get_state(gw) & state);
}

// Empty when about is not an object, lacks the key or holds a non-string there; an empty result
// leaves that field unset.
std::string about_text(const core::MenuNode& item, const char* key) {
  if (!item.about.is_object()) return {};
  auto it = item.about.find(key);
  return it != item.about.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void show_about(const core::MenuNode& item, const PredefinedContext& ctx) {
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
  std::string name = about_text(item, "name");
  // With no name in about, the application name is shown.
  gtk_about_dialog_set_program_name(about, name.empty() ? ctx.app_name.c_str() : name.c_str());
  for (auto [key, set] : {std::pair{"version", &gtk_about_dialog_set_version},
                          std::pair{"comments", &gtk_about_dialog_set_comments},
                          std::pair{"copyright", &gtk_about_dialog_set_copyright},
                          std::pair{"website", &gtk_about_dialog_set_website},
                          std::pair{"license", &gtk_about_dialog_set_license}}) {
    if (std::string v = about_text(item, key); !v.empty()) set(about, v.c_str());
  }
  // Kept above the chosen window when there is one; with none the dialog stands alone.
  if (ctx.window) gtk_window_set_transient_for(GTK_WINDOW(dialog), ctx.window->window);
  // Any response, including closing, destroys the dialog; nothing else holds it.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace

void run_predefined(const core::MenuNode& item, const PredefinedContext& ctx) {
  WindowEntry* w = ctx.window;
  switch (item.predefined) {
    case Predefined::Copy:
      return edit(w, WEBKIT_EDITING_COMMAND_COPY);
    case Predefined::Cut:
      return edit(w, WEBKIT_EDITING_COMMAND_CUT);
    case Predefined::Paste:
      return edit(w, WEBKIT_EDITING_COMMAND_PASTE);
    case Predefined::SelectAll:
      return edit(w, WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case Predefined::Undo:
      return edit(w, WEBKIT_EDITING_COMMAND_UNDO);
    case Predefined::Redo:
      return edit(w, WEBKIT_EDITING_COMMAND_REDO);
    case Predefined::Minimize:
      if (w) gtk_window_iconify(w->window);
      return;
    case Predefined::Maximize:
      if (!w) return;
      if (in_state(w, GDK_WINDOW_STATE_MAXIMIZED)) {
        gtk_window_unmaximize(w->window);
      } else {
        gtk_window_maximize(w->window);
      }
      return;
    case Predefined::Fullscreen:
      if (!w) return;
      if (in_state(w, GDK_WINDOW_STATE_FULLSCREEN)) {
        gtk_window_unfullscreen(w->window);
      } else {
        gtk_window_fullscreen(w->window);
      }
      return;
    case Predefined::Hide:
      if (w) gtk_widget_hide(GTK_WIDGET(w->window));
      return;
    case Predefined::CloseWindow:
      if (w) gtk_window_close(w->window);
      return;
    case Predefined::Quit:
      if (ctx.quit) ctx.quit();
      return;
    case Predefined::About:
      return show_about(item, ctx);
    // Items with no action on this platform return without effect.
    case Predefined::Separator:
    case Predefined::Services:
    case Predefined::HideOthers:
    case Predefined::ShowAll:
    case Predefined::BringAllToFront:
      return;
  }
}

}  // namespace qm::shell::gtk
