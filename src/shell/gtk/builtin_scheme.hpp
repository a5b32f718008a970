#pragma once
#include <webkit2/webkit2.h>

#include "shell/builtin_origin.hpp"

namespace qm::shell::gtk {

// Registers the built-in scheme (secure, CORS-enabled) and serves it from the handler.
void register_builtin_scheme(WebKitWebContext* context, const char* scheme,
                             BuiltinHandler* handler);

// Registers the scheme that refused navigations are rewritten to; it fails them as cancelled.
void register_refused_scheme(WebKitWebContext* context);
inline constexpr const char* kRefusedScheme = "qm-refused";

}  // namespace qm::shell::gtk
