/*
 * Builds the vertical box that holds a window's web view, with its bars and download list, and
 * wires the view's per-page handlers. It also decides what happens to responses the view cannot
 * display.
 */
#include "shell/gtk/page_box.hpp"

#include "shell/gtk/accessible.hpp"
#include "shell/gtk/browser_keys.hpp"
#include "shell/gtk/consent/answers_dialog.hpp"
#include "shell/gtk/consent/requests.hpp"
#include "shell/gtk/downloads.hpp"
#include "shell/gtk/find_bar.hpp"
#include "shell/gtk/inspect_menu.hpp"
#include "shell/gtk/notice_bar.hpp"
#include "shell/gtk/notifications.hpp"
#include "shell/gtk/print_dialog.hpp"
#include "shell/gtk/script_dialogs.hpp"

namespace qm::shell::gtk {

GtkWidget* page_box(GtkWindow* window, WebKitWebView* view, std::shared_ptr<ConsentStore> consent) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  inspect_only_with_devtools(view);  // first: the shell's own items are added after its separator
  // Uses consent before the next statement moves it away, so these two calls must keep this order.
  attach_answers_dialog(window, view, consent);
  // Packed top to bottom: the consent prompt, the notice bar, the find bar, the view (the only
  // child that expands), then the download list.
  gtk_box_pack_start(GTK_BOX(box), decide_consent_requests(view, std::move(consent)), FALSE, FALSE,
                     0);
  gtk_box_pack_start(GTK_BOX(box), attach_notice_bar(view), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), attach_find_bar(view), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), attach_download_list(window, view), FALSE, FALSE, 0);
  attach_browser_keys(window, view);
  tab_into_page(view);
  name_by_title(view);
  show_access_keys(window);
  show_desktop_notifications(view, window);
  attach_script_dialogs(window, view);
  attach_print_dialog(window, view);
  return box;
}

gboolean decide_response(WebKitWebView* view, WebKitPolicyDecision* decision) {
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  // Every response is noted first, however it is then decided.
  note_response_decision(view, response);
  // Supported types go back to the engine's default with FALSE; anything else becomes a download,
  // and TRUE marks the decision as handled.
  if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
  webkit_policy_decision_download(decision);
  return TRUE;
}

}  // namespace qm::shell::gtk
