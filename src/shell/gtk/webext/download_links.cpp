// A click's default action on a link runs after every listener, so a capture listener on the
// window sees the link before the engine follows it; the report is sent on the page's message
// connection, ahead of the download the click may start.
#include "shell/gtk/webext/download_links.hpp"

namespace qm::webext {

namespace {

WebKitWebExtension* g_extension = nullptr;
WebKitScriptWorld* g_isolated = nullptr;

// Runs in the isolated world: the page's own listeners, prototypes and globals are not these.
constexpr const char* kWatch = R"JS((report) => {
  addEventListener("click", (event) => {
    for (const node of event.composedPath()) {
      if ((node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) && node.href) {
        const activation = navigator.userActivation;
        report(node.href, activation ? activation.isActive : event.isTrusted);
        return;
      }
    }
  }, true);
})JS";

void send_report(const char* href, gboolean activated, gpointer data) {
  const guint64 page_id = GPOINTER_TO_SIZE(data);
  WebKitWebPage* page = webkit_web_extension_get_page(g_extension, page_id);
  if (!page || !href) return;
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new("download-link", g_variant_new("(sb)", href, activated)),
      nullptr, nullptr, nullptr);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (world != webkit_script_world_get_default() || !webkit_frame_is_main_frame(frame)) return;
  g_autoptr(JSCContext) ctx = webkit_frame_get_js_context_for_script_world(frame, g_isolated);
  if (!ctx) return;
  g_autoptr(JSCValue) watch = jsc_context_evaluate(ctx, kWatch, -1);
  g_autoptr(JSCValue) report = jsc_value_new_function(
      ctx, nullptr, G_CALLBACK(send_report), GSIZE_TO_POINTER(webkit_web_page_get_id(page)),
      nullptr, G_TYPE_NONE, 2, G_TYPE_STRING, G_TYPE_BOOLEAN);
  if (watch && jsc_value_is_function(watch)) {
    g_autoptr(JSCValue) done = jsc_value_function_call(watch, JSC_TYPE_VALUE, report, G_TYPE_NONE);
  }
}

}  // namespace

void report_top_level_link_clicks(WebKitWebExtension* extension, WebKitScriptWorld* isolated) {
  g_extension = extension;
  g_isolated = isolated;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}

}  // namespace qm::webext
