#include "shell/gtk/script_dialogs.hpp"

#include <cstdio>
#include <string>

#include "shell/gtk/accessible.hpp"

namespace qm::shell::gtk {

namespace {

std::string origin_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  g_autoptr(WebKitSecurityOrigin) origin = uri ? webkit_security_origin_new_for_uri(uri) : nullptr;
  if (!origin) return "This page";
  g_autofree gchar* s = webkit_security_origin_to_string(origin);
  const char* host = webkit_security_origin_get_host(origin);
  return s && host && *host ? std::string(s) : std::string("This page");
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const std::string origin = origin_of(view);
  const bool leave = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  const std::string heading = leave ? "Leave " + origin + "?" : origin + " says";
  const char* message =
      leave ? "Changes you made may not be saved." : webkit_script_dialog_get_message(dialog);
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] script dialog %d: %s\n", static_cast<int>(type), heading.c_str());
  std::fflush(stderr);
#endif
  GtkWidget* d = gtk_message_dialog_new(
      GTK_WINDOW(data),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
      GTK_BUTTONS_NONE, "%s", heading.c_str());
  gtk_window_set_title(GTK_WINDOW(d), origin.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(d), "%s", message ? message : "");
  // Named by the page's origin, not by the type ("Information", "Question") as GTK names it.
  name_widget(d, heading);
  describe_widget(d, message ? message : "");
  GtkWidget* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = gtk_entry_new();
    name_widget(entry, message && *message ? message : "Answer");
    gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(dialog));
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(d))),
                      entry);
    gtk_widget_show(entry);
  }
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT) {
    gtk_dialog_add_button(GTK_DIALOG(d), leave ? "_Stay" : "_Cancel", GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(d), leave ? "_Leave" : "_OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
  show_access_keys(GTK_WINDOW(d));
  const bool ok = gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_OK;
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || leave) {
    webkit_script_dialog_confirm_set_confirmed(dialog, ok);
  } else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && ok) {
    webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(GTK_ENTRY(entry)));
  }
  gtk_widget_destroy(d);
  return TRUE;
}

}  // namespace

void attach_script_dialogs(GtkWindow* window, WebKitWebView* view) {
  g_signal_connect_object(view, "script-dialog", G_CALLBACK(on_script_dialog), window,
                          GConnectFlags(0));
}

}  // namespace qm::shell::gtk
