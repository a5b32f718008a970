#pragma once
// A frame's document origin as the engine has it, read in the extension's isolated world, where
// page script cannot change what is read ("null" when there is none).
#include <webkit2/webkit-web-extension.h>

#include <string>

namespace qm::webext {

inline std::string frame_origin(WebKitFrame* frame, WebKitScriptWorld* isolated) {
  g_autoptr(JSCContext) ctx = webkit_frame_get_js_context_for_script_world(frame, isolated);
  g_autoptr(JSCValue) v = ctx ? jsc_context_get_value(ctx, "origin") : nullptr;
  if (!v || !jsc_value_is_string(v)) return "null";
  g_autofree gchar* s = jsc_value_to_string(v);
  return s ? s : "null";
}

}  // namespace qm::webext
