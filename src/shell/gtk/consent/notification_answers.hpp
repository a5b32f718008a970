#pragma once
// The engine decides a page's `Notification.permission` before its first script runs: it gets
// the remembered notification answers at start-up; later ones reach it with the requests they
// answer (requests.cpp).
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/gtk/consent/answer_store.hpp"

namespace qm::shell::gtk {

// Hands WebKit the remembered notification answers, so pages see them from the start.
void share_notification_answers(WebKitWebContext* context, std::shared_ptr<ConsentStore> store);

}  // namespace qm::shell::gtk
