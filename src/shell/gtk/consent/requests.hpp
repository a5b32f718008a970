#pragma once
// Where a page's requests (notifications, camera, microphone, display capture, geolocation,
// clipboard reading) are decided. Only the top-level document's origin is asked about: a
// request the web-process extension (webext/frame_consent) did not announce for that origin is
// refused unasked; a remembered answer is given at once; anything else is asked in the prompt
// bar. `navigator.permissions.query` gets the remembered answer too.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/gtk/consent/answer_store.hpp"

namespace qm::shell::gtk {

// Decides the view's requests; returns the prompt bar to place above the view.
GtkWidget* decide_consent_requests(WebKitWebView* view, std::shared_ptr<ConsentStore> store);

}  // namespace qm::shell::gtk
