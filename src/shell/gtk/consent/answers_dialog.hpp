#pragma once
// "Site permissions" in the page's context menu: a dialog that lists the remembered answers to
// pages' requests, each with Reset, so an answer can be taken back from inside the app.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/gtk/consent/answer_store.hpp"

namespace qm::shell::gtk {

void attach_answers_dialog(GtkWindow* window, WebKitWebView* view,
                           std::shared_ptr<ConsentStore> store);

}  // namespace qm::shell::gtk
