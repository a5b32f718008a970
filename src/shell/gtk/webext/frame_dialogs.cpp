/*
 * Prefixes every script dialog's message with a secret tag, the opening document's origin and a
 * "\x01" separator, so the UI process can head the dialog with that origin. On each new window
 * object of the default world, on_window_object_cleared reads the frame's origin in the isolated
 * world through frame_origin, evaluates kWrap in the page's world and calls the resulting function
 * with the prefix. tag_script_dialogs must run first, since it sets the g_isolated and g_tag the
 * handler reads.
 */
#include "shell/gtk/webext/frame_dialogs.hpp"

#include "shell/gtk/webext/frame_origin.hpp"

namespace qm::webext {

namespace {

WebKitScriptWorld* g_isolated = nullptr;
std::string g_tag;

// Called once with the heading prefix; what it keeps is out of the page's reach. It uses only
// what it took before the page's scripts ran, and no iteration a page could hook.
constexpr const char* kWrap = R"JS((prefix) => {
  const apply = Reflect.apply, text = String, define = Object.defineProperty;
  const wrap = (name, wrapper) => {
    const original = globalThis[name];
    if (typeof original !== "function") return;
    define(globalThis, name, {value: wrapper(original), writable: true, enumerable: true,
                              configurable: true});
  };
  const message = (args, i) => args.length <= i || args[i] === undefined ? "" : text(args[i]);
  wrap("alert", (original) => ({alert() {
    return apply(original, globalThis, [prefix + message(arguments, 0)]);
  }}).alert);
  wrap("confirm", (original) => ({confirm() {
    return apply(original, globalThis, [prefix + message(arguments, 0)]);
  }}).confirm);
  wrap("prompt", (original) => ({prompt() {
    return apply(original, globalThis, [prefix + message(arguments, 0), message(arguments, 1)]);
  }}).prompt);
})JS";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame,
                              gpointer) {
  // With an empty tag nothing is wrapped, and windows of other worlds, the isolated one included,
  // are skipped.
  if (world != webkit_script_world_get_default() || g_tag.empty()) return;
  // A document whose origin frame_origin cannot read gives tag + "null" + "\x01".
  const std::string prefix = g_tag + frame_origin(frame, g_isolated) + "\x01";
  g_autoptr(JSCContext) ctx = webkit_frame_get_js_context_for_script_world(frame, world);
  g_autoptr(JSCValue) wrap = jsc_context_evaluate(ctx, kWrap, -1);
  if (!wrap || !jsc_value_is_function(wrap)) return;
  g_autoptr(JSCValue) done =
      jsc_value_function_call(wrap, G_TYPE_STRING, prefix.c_str(), G_TYPE_NONE);
  // Any exception thrown while evaluating or calling the wrapper is dropped here.
  jsc_context_clear_exception(ctx);
}

}  // namespace

void tag_script_dialogs(WebKitScriptWorld* isolated, std::string tag) {
  g_isolated = isolated;
  g_tag = std::move(tag);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}

}  // namespace qm::webext
