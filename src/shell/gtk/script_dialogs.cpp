#include "shell/gtk/script_dialogs.hpp"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/random_text.hpp"
#include "shell/gtk/accessible.hpp"

namespace qm::shell::gtk {

namespace {

// Said of a dialog whose document the web-process extension could not name (a frame's document
// where no script of the shell runs): never the workbench's origin.
constexpr const char* kUnnamed = "An embedded page";

struct Dialog {
  WebKitScriptDialog* script;  // referenced until answered
  GtkWidget* entry = nullptr;
  bool answered = false;
};

std::string origin_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  g_autoptr(WebKitSecurityOrigin) origin = uri ? webkit_security_origin_new_for_uri(uri) : nullptr;
  if (!origin) return "This page";
  g_autofree gchar* s = webkit_security_origin_to_string(origin);
  const char* host = webkit_security_origin_get_host(origin);
  return s && host && *host ? std::string(s) : std::string("This page");
}

// The extension heads every message of a document it knows with "<tag><origin>\x01"; the tag is
// this process's secret, so a page cannot write a heading of its choice.
std::string take_origin(std::string_view tag, std::string_view& message) {
  if (tag.empty() || !message.starts_with(tag)) return kUnnamed;
  const std::string_view rest = message.substr(tag.size());
  const auto end = rest.find('\x01');
  if (end == std::string_view::npos) return kUnnamed;
  const std::string_view origin = rest.substr(0, end);
  message = rest.substr(end + 1);
  return origin.empty() || origin == "null" ? kUnnamed : std::string(origin);
}

void answer(Dialog* d, bool ok) {
  if (d->answered) return;
  d->answered = true;
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(d->script);
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(d->script, ok);
  } else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && ok) {
    webkit_script_dialog_prompt_set_text(d->script, gtk_entry_get_text(GTK_ENTRY(d->entry)));
  }
  webkit_script_dialog_close(d->script);
}

// Answered (as cancelled, unless the user said otherwise) whenever the dialog goes: by a button,
// by Escape, or with its window, which the user can always close.
void on_dialog_destroy(GtkWidget*, gpointer data) {
  auto* d = static_cast<Dialog*>(data);
  answer(d, false);
  webkit_script_dialog_unref(d->script);
  delete d;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  auto* window = GTK_WINDOW(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const bool leave = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  const char* raw = leave ? "" : webkit_script_dialog_get_message(dialog);
  std::string_view message = raw ? raw : "";
  const std::string origin = leave ? origin_of(view) : take_origin(script_dialog_tag(), message);
  const std::string heading = leave ? "Leave " + origin + "?" : origin + " says";
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] script dialog %d: %s\n", static_cast<int>(type), heading.c_str());
  std::fflush(stderr);
#endif
  // Not modal: a modal dialog holds the window's input, close box included, and a page that
  // opens one after another would keep the window open for good. The page waits for its
  // answer anyway.
  GtkWidget* widget = gtk_message_dialog_new(
      window, GTK_DIALOG_DESTROY_WITH_PARENT,
      type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
      GTK_BUTTONS_NONE, "%s", heading.c_str());
  gtk_window_set_title(GTK_WINDOW(widget), origin.c_str());
  const std::string text = leave ? "Changes you made may not be saved." : std::string(message);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s", text.c_str());
  // Named by the asking origin, not by the type ("Information", "Question") as GTK names it.
  name_widget(widget, heading);
  describe_widget(widget, text);
  auto* d = new Dialog{webkit_script_dialog_ref(dialog)};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    d->entry = gtk_entry_new();
    name_widget(d->entry, message.empty() ? "Answer" : std::string(message));
    gtk_entry_set_text(GTK_ENTRY(d->entry), webkit_script_dialog_prompt_get_default_text(dialog));
    gtk_entry_set_activates_default(GTK_ENTRY(d->entry), TRUE);
    gtk_container_add(
        GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget))), d->entry);
    gtk_widget_show(d->entry);
  }
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT) {
    gtk_dialog_add_button(GTK_DIALOG(widget), leave ? "_Stay" : "_Cancel", GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(widget), leave ? "_Leave" : "_OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
  g_signal_connect(widget, "response", G_CALLBACK(+[](GtkDialog* w, int response, gpointer p) {
                     answer(static_cast<Dialog*>(p), response == GTK_RESPONSE_OK);
                     gtk_widget_destroy(GTK_WIDGET(w));
                   }),
                   d);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_dialog_destroy), d);
  show_access_keys(GTK_WINDOW(widget));
  gtk_window_present(GTK_WINDOW(widget));
  return TRUE;
}

}  // namespace

const std::string& script_dialog_tag() {
  static const std::string tag = [] {
    auto secret = platform::random_alphanumeric(32);
    return secret ? "\x01qm" + *secret + ":" : std::string();
  }();
  return tag;
}

void attach_script_dialogs(GtkWindow* window, WebKitWebView* view) {
  g_signal_connect_object(view, "script-dialog", G_CALLBACK(on_script_dialog), window,
                          GConnectFlags(0));
}

}  // namespace qm::shell::gtk
