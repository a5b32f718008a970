/*
 * Forwards a web view's show-notification requests to the desktop notification service over the
 * session bus, and routes the service's clicks and closes back to the page. on_show_notification
 * sends Notify asynchronously. on_sent then records the returned id in a process-wide map,
 * together with the notification and a weak reference to its window, and hooks the notification's
 * closed signal. on_signal is subscribed once, when the bus is first obtained; it answers the
 * default action by presenting the window and reporting the click, and drops the entry when the
 * service closes the notification. A close from the page asks the service to close that id and
 * also drops the entry.
 */
#include "shell/gtk/notifications.hpp"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "config/constants.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace qm::shell::gtk {

namespace {

// The bus name, also passed as the interface name in each call and in the signal subscription.
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// One notification on show: the page's object and the window it came from.
struct Shown {
  Shown(ObjectRef<WebKitNotification> n, GtkWindow* w) : notification(std::move(n)), window(w) {}
  ObjectRef<WebKitNotification> notification;
  // Weak, so a window closed since the notification was shown leaves the entry in place but
  // presents nothing on a click.
  WeakRef<GtkWindow> window;
};

// The service's connection and what it shows, shared by every window of the process.
struct Desktop {
  GDBusConnection* bus = nullptr;
  // Keyed by the id the service returned from Notify, so there is at most one entry per id.
  std::map<guint32, Shown> shown;
};

Desktop& desktop() {
  static Desktop d;
  return d;
}

void test_log([[maybe_unused]] const std::string& text) {
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] notification %s\n", text.c_str());
  std::fflush(stderr);
#endif
}

void forget(guint32 id) {
  Desktop& d = desktop();
  auto it = d.shown.find(id);
  if (it == d.shown.end()) return;
  // Removes the closed handler by matching its user data, which is the id, so a later page close
  // cannot act on an id the map no longer holds or that the service has given to another
  // notification.
  g_signal_handlers_disconnect_matched(it->second.notification.get(), G_SIGNAL_MATCH_DATA, 0, 0,
                                       nullptr, nullptr, GUINT_TO_POINTER(id));
  d.shown.erase(it);
}

void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
               GVariant* params, gpointer) {
  Desktop& d = desktop();
  // The types are checked before g_variant_get, which needs exactly the given format; a signal of
  // any other shape is ignored.
  if (g_strcmp0(signal, "ActionInvoked") == 0 &&
      g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const char* action = nullptr;
    g_variant_get(params, "(u&s)", &id, &action);
    auto it = d.shown.find(id);
    // Only the "default" action added in Notify counts as a click; an unknown id means the entry
    // was already forgotten.
    if (it == d.shown.end() || g_strcmp0(action, "default") != 0) return;
    if (const auto window = it->second.window.get()) gtk_window_present(window.get());
    // The entry stays in the map and leaves it on the service's NotificationClosed or on the
    // page's closed signal.
    webkit_notification_clicked(it->second.notification.get());
    test_log("clicked: " + std::to_string(id));
  } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
             g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0, reason = 0;
    // The reason is read but not used: every close forgets the id.
    g_variant_get(params, "(uu)", &id, &reason);
    forget(id);
  }
}

GDBusConnection* bus() {
  Desktop& d = desktop();
  // Cached after the first success; after a failure d.bus stays null, so the next notification
  // tries to connect again.
  if (d.bus) return d.bus;
  g_autoptr(GError) error = nullptr;
  d.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!d.bus) {
    std::fprintf(stderr, "%s no session bus for notifications: %s\n", config::kLogPrefix.data(),
                 error->message);
    return nullptr;
  }
  // Subscribed once, on the first successful connection: signals of the service's interface, from
  // its name on its path, of any member, all go to on_signal.
  g_dbus_connection_signal_subscribe(d.bus, kService, kService, nullptr, kPath, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_signal, nullptr, nullptr);
  return d.bus;
}

void on_page_closed(WebKitNotification*, gpointer data) {
  // The id was stored as this handler's data in on_sent.
  const guint32 id = GPOINTER_TO_UINT(data);
  if (GDBusConnection* b = desktop().bus) {
    // No callback is given, so the reply and any error of this call are dropped.
    g_dbus_connection_call(b, kService, kPath, kService, "CloseNotification",
                           g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           nullptr, nullptr);
  }
  forget(id);
}

// A notification on its way to the service; its window may close meanwhile.
struct Sending {
  // Takes its own reference, so the page's notification outlives the asynchronous Notify call.
  Sending(WebKitNotification* n, GtkWindow* w) : notification(ref_object(n)), window(w) {}
  ObjectRef<WebKitNotification> notification;
  WeakRef<GtkWindow> window;
};

void on_sent(GObject* source, GAsyncResult* res, gpointer data) {
  // Takes ownership of the Sending allocated in on_show_notification; it is freed on every return
  // path.
  std::unique_ptr<Sending> s(static_cast<Sending*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
  if (!reply) {
    std::fprintf(stderr, "%s cannot show a notification: %s\n", config::kLogPrefix.data(),
                 error->message);
    return;
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  forget(id);  // an id the service reuses
  const auto window = s->window.get();
  // After the forget above, try_emplace always inserts; a window closed during the call yields a
  // null pointer here.
  auto& kept =
      desktop().shown.try_emplace(id, std::move(s->notification), window.get()).first->second;
  // The handler's data is the id itself, which forget matches to disconnect this handler.
  g_signal_connect(kept.notification.get(), "closed", G_CALLBACK(on_page_closed),
                   GUINT_TO_POINTER(id));
  test_log("shown: " + std::to_string(id));
}

gboolean on_show_notification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  GDBusConnection* b = bus();
  // Returns TRUE even when nothing is shown, which stops further handling of the signal.
  if (!b) return TRUE;
  auto* s = new Sending(notification, GTK_WINDOW(data));  // owned by on_sent
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // Actions come in pairs of key and label; the key "default" is what on_signal accepts as a
  // click.
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  const char* title = webkit_notification_get_title(notification);
  // Notification services may read the body as markup: the page's text stays text.
  const char* text = webkit_notification_get_body(notification);
  g_autofree gchar* body = g_markup_escape_text(text ? text : "", -1);
  // The window's title is sent as the application name.
  const char* app = gtk_window_get_title(GTK_WINDOW(data));
  // The arguments are, in order: the app name, replaces-id 0 (a new notification), no icon, the
  // summary, the escaped body, the actions, empty hints and timeout -1. The reply must have type
  // (u) and arrive within 10 000 ms.
  g_dbus_connection_call(b, kService, kPath, kService, "Notify",
                         g_variant_new("(susssasa{sv}i)", app ? app : "", 0u, "",
                                       title ? title : "", body, &actions, &hints, -1),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, on_sent, s);
  return TRUE;
}

}  // namespace

void show_desktop_notifications(WebKitWebView* view, GtkWindow* window) {
  // Connected with g_signal_connect_object, so the handler is disconnected when the window is
  // finalized; the window is also the handler's data.
  g_signal_connect_object(view, "show-notification", G_CALLBACK(on_show_notification), window,
                          GConnectFlags(0));
}

}  // namespace qm::shell::gtk
