// Web-process side of pages' requests for consent. The UI process hears a request without learning
// which frame made it, and the engine lets a cross-origin frame ask when the embedding page
// delegates the permission to it (the `allow` attribute). So:
// - before a cross-origin frame's own scripts run, its asking functions are replaced with ones
//   that refuse at once, and its requests never reach the UI's bar;
// - in the top-level document and frames of its origin, each asking function first announces
//   the request to the UI with the document's origin (read where the page cannot change it).
//   The UI answers only announced requests of the top-level origin: a request from a document
//   none of this ran in (a frame's child in a sandbox without scripts, whose functions its
//   parent calls) arrives unannounced and is refused.
#include "shell/gtk/webext/frame_consent.hpp"

#include <string>

#include "shell/gtk/webext/frame_origin.hpp"

namespace qm::webext {

namespace {

WebKitScriptWorld* g_isolated = nullptr;

// Fixed, non-writable and non-configurable: the frame's scripts cannot restore the originals.
constexpr const char* kRefuse = R"JS((() => {
  const denied = () => new DOMException("permission requests are refused in cross-origin frames",
                                        "NotAllowedError");
  const later = (f, v) => { if (typeof f === "function") setTimeout(() => f(v)); };
  const fix = (obj, name, fn) => {
    if (obj && Object.prototype.hasOwnProperty.call(obj, name))
      Object.defineProperty(obj, name, {value: fn, writable: false, configurable: false});
  };
  const refuse = function () { return Promise.reject(denied()); };
  fix(globalThis.Notification, "requestPermission", function (callback) {
    later(callback, "denied");
    return Promise.resolve("denied");
  });
  const geo = globalThis.Geolocation && Geolocation.prototype;
  const geoError = {code: 1, message: "User denied Geolocation", PERMISSION_DENIED: 1,
                    POSITION_UNAVAILABLE: 2, TIMEOUT: 3};
  fix(geo, "getCurrentPosition", function (ok, error) { later(error, geoError); });
  fix(geo, "watchPosition", function (ok, error) { later(error, geoError); return 0; });
  const media = globalThis.MediaDevices && MediaDevices.prototype;
  fix(media, "getUserMedia", refuse);
  fix(media, "getDisplayMedia", refuse);
  const nav = globalThis.Navigator && Navigator.prototype;
  for (const name of ["getUserMedia", "webkitGetUserMedia"])
    fix(nav, name, function (constraints, ok, error) { later(error, denied()); });
  const clip = globalThis.Clipboard && Clipboard.prototype;
  fix(clip, "read", refuse);
  fix(clip, "readText", refuse);
  const doc = globalThis.Document && Document.prototype;
  const exec = doc && doc.execCommand;
  const apply = Reflect.apply, text = String;
  if (typeof exec === "function")
    fix(doc, "execCommand", function execCommand(command) {
      return text(command).toLowerCase() === "paste" ? false : apply(exec, this, arguments);
    });
})())JS";

// Called once with the native announcing function; it keeps the originals it wraps. A request the
// engine makes within the call is announced around it, so that an announcement the engine never
// used (it decided alone) ends with the call; the engine asks about cameras and screens only
// after listing them, so those announcements wait in the UI for a moment instead.
constexpr const char* kAnnounce = R"JS((announce) => {
  const apply = Reflect.apply, define = Object.defineProperty, text = String;
  const wrap = (obj, name, kind, later) => {
    const d = obj && Object.getOwnPropertyDescriptor(obj, name);
    if (!d || typeof d.value !== "function") return;
    const original = d.value;
    define(obj, name, {value: {[name]() {
      const k = typeof kind === "function" ? kind(arguments) : kind;
      if (!k) return apply(original, this, arguments);
      announce(k, true);
      try {
        return apply(original, this, arguments);
      } finally {
        if (!later) announce(k, false);
      }
    }}[name], writable: d.writable, enumerable: d.enumerable, configurable: d.configurable});
  };
  // A page whose answer the engine already knows is not asked.
  const notification = globalThis.Notification;
  const state = notification && Object.getOwnPropertyDescriptor(notification, "permission");
  const undecided = () => !state || !state.get || apply(state.get, notification, []) === "default";
  wrap(notification, "requestPermission", () => undecided() ? "notifications" : "");
  const geo = globalThis.Geolocation && Geolocation.prototype;
  wrap(geo, "getCurrentPosition", "geolocation");
  wrap(geo, "watchPosition", "geolocation");
  const media = globalThis.MediaDevices && MediaDevices.prototype;
  wrap(media, "getUserMedia", "user-media", true);
  wrap(media, "getDisplayMedia", "display-capture", true);
  const nav = globalThis.Navigator && Navigator.prototype;
  wrap(nav, "getUserMedia", "user-media", true);
  wrap(nav, "webkitGetUserMedia", "user-media", true);
  const clip = globalThis.Clipboard && Clipboard.prototype;
  wrap(clip, "read", "clipboard-read");
  wrap(clip, "readText", "clipboard-read");
  wrap(globalThis.Document && Document.prototype, "execCommand",
       (args) => args.length && text(args[0]).toLowerCase() === "paste" ? "clipboard-read" : "");
})JS";

struct Announcer {
  guint64 page_id;
  std::string origin;
};

WebKitWebExtension* g_extension = nullptr;

void announce(JSCValue* kind, JSCValue* starting, gpointer data) {
  auto* a = static_cast<Announcer*>(data);
  if (!jsc_value_is_string(kind) || !jsc_value_is_boolean(starting)) return;
  WebKitWebPage* page = webkit_web_extension_get_page(g_extension, a->page_id);
  if (!page) return;
  g_autofree gchar* k = jsc_value_to_string(kind);
  // Sent before the engine's own request, on the same connection, so the UI hears it first.
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new("consent-ask", g_variant_new("(ssb)", a->origin.c_str(), k,
                                                           jsc_value_to_boolean(starting))),
      nullptr, nullptr, nullptr);
}

void announce_requests(WebKitWebPage* page, WebKitFrame* frame, WebKitScriptWorld* world) {
  g_autoptr(JSCContext) ctx = webkit_frame_get_js_context_for_script_world(frame, world);
  g_autoptr(JSCValue) wrap = jsc_context_evaluate(ctx, kAnnounce, -1);
  if (!wrap || !jsc_value_is_function(wrap)) return;
  auto* a = new Announcer{webkit_web_page_get_id(page), frame_origin(frame, g_isolated)};
  g_autoptr(JSCValue) fn = jsc_value_new_function(
      ctx, nullptr, G_CALLBACK(announce), a, [](gpointer p) { delete static_cast<Announcer*>(p); },
      G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  g_autoptr(JSCValue) done = jsc_value_function_call(wrap, JSC_TYPE_VALUE, fn, G_TYPE_NONE);
  jsc_context_clear_exception(ctx);
}

// Whether the frame's document has the top-level document's origin, as the engine has them:
// read in an isolated world, where page script cannot change what is read.
bool same_origin_as_top(WebKitFrame* frame) {
  g_autoptr(JSCContext) ctx = webkit_frame_get_js_context_for_script_world(frame, g_isolated);
  g_autoptr(JSCValue) v = jsc_context_evaluate(
      ctx,
      "(() => { const a = location.ancestorOrigins;"
      " return !!a && a.length > 0 && self.origin !== 'null' && self.origin === a[a.length - 1];"
      " })()",
      -1);
  return v && jsc_value_is_boolean(v) && jsc_value_to_boolean(v);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (world != webkit_script_world_get_default()) return;
  if (webkit_frame_is_main_frame(frame) || same_origin_as_top(frame)) {
    announce_requests(page, frame, world);
    return;
  }
  g_autoptr(JSCContext) ctx = webkit_frame_get_js_context_for_script_world(frame, world);
  g_autoptr(JSCValue) result = jsc_context_evaluate(ctx, kRefuse, -1);
}

}  // namespace

void guard_consent_requests(WebKitWebExtension* extension, WebKitScriptWorld* isolated) {
  g_extension = extension;
  g_isolated = isolated;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}

}  // namespace qm::webext
