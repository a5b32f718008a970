// Web-process side of permission requests. The UI process hears a request without learning
// which frame made it, and the engine lets a cross-origin frame ask when the embedding page
// delegates the permission to it (the `allow` attribute). So before a cross-origin frame's own
// scripts run, its asking functions are replaced with ones that refuse at once, and its
// requests never reach the UI's bar.
#include "shell/gtk/webext/frame_permissions.hpp"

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
})())JS";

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

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame,
                              gpointer) {
  if (world != webkit_script_world_get_default() || webkit_frame_is_main_frame(frame)) return;
  if (same_origin_as_top(frame)) return;
  g_autoptr(JSCContext) ctx = webkit_frame_get_js_context_for_script_world(frame, world);
  g_autoptr(JSCValue) result = jsc_context_evaluate(ctx, kRefuse, -1);
}

}  // namespace

void refuse_cross_origin_permission_requests(WebKitScriptWorld* isolated) {
  g_isolated = isolated;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}

}  // namespace qm::webext
