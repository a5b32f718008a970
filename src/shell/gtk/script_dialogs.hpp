#pragma once
// alert, confirm, prompt and beforeunload as dialogs over the window that name the origin of the
// document that opened them (a frame's own, not the workbench's), so a page cannot pass its
// text off as the shell's or as another site's. They hold no grab: the window can always be
// closed, which answers them.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace qm::shell::gtk {

// This process's secret with which the web-process extension heads each dialog message by the
// origin of the document that asked ("" when no random text could be had: then no dialog is
// said to come from any origin).
const std::string& script_dialog_tag();

void attach_script_dialogs(GtkWindow* window, WebKitWebView* view);

}  // namespace qm::shell::gtk
