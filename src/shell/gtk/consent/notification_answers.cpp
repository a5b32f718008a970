/*
 * Gives WebKit the store's remembered notification answers whenever a context asks for its initial
 * notification permissions. share_notification_answers connects the handler with a heap-held
 * shared pointer to the store, which is deleted when the connection goes. The handler reads the
 * store's answers at the time the signal fires.
 */
#include "shell/gtk/consent/notification_answers.hpp"

namespace qm::shell::gtk {

namespace {

using Kept = std::shared_ptr<ConsentStore>;

GList* origins(const core::ConsentAnswers& answers, bool allow) {
  GList* list = nullptr;
  for (const auto& o : answers.origins(core::ConsentKind::Notifications, allow)) {
    // An origin string that WebKit cannot parse yields null and is left out rather than listed.
    if (WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(o.c_str())) {
      list = g_list_append(list, origin);
    }
  }
  return list;
}

void on_initialize(WebKitWebContext* context, gpointer data) {
  const auto& answers = (*static_cast<Kept*>(data))->answers();
  GList* allowed = origins(answers, true);
  GList* blocked = origins(answers, false);
  webkit_web_context_initialize_notification_permissions(context, allowed, blocked);
  // Each origin made by webkit_security_origin_new_for_uri holds a reference of its own, released
  // here along with the list.
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
  g_list_free_full(blocked, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

}  // namespace

void share_notification_answers(WebKitWebContext* context, std::shared_ptr<ConsentStore> store) {
  g_signal_connect_data(
      context, "initialize-notification-permissions", G_CALLBACK(on_initialize),
      new Kept(std::move(store)), [](gpointer data, GClosure*) { delete static_cast<Kept*>(data); },
      GConnectFlags{});
}

}  // namespace qm::shell::gtk
