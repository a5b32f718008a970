#pragma once
// What a window holds around its webview: the consent prompt, notice and find bars above it, the
// download list below it, and the browser keys, desktop notifications and script dialogs of the
// page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/gtk/consent/answer_store.hpp"

namespace qm::shell::gtk {

// A vertical box for the window's child; a menu bar, when set, goes first in it.
GtkWidget* page_box(GtkWindow* window, WebKitWebView* view, std::shared_ptr<ConsentStore> consent);

// The shell's answer to a response decision: what the webview cannot show is downloaded.
// Returns FALSE to leave the decision to the engine's default (attachments download there).
gboolean decide_response(WebKitWebView* view, WebKitPolicyDecision* decision);

}  // namespace qm::shell::gtk
