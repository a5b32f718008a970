#pragma once
// alert, confirm, prompt and beforeunload as window-modal dialogs that name the page's origin,
// so a page cannot pass its text off as the shell's.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace qm::shell::gtk {

void attach_script_dialogs(GtkWindow* window, WebKitWebView* view);

}  // namespace qm::shell::gtk
