#pragma once
// Cross-origin frames' permission requests, refused in the web process before their scripts run.
#include <webkit2/webkit-web-extension.h>

namespace qm::webext {

// Connects to every new window object of the default world; origins are read in `isolated`,
// the extension's own world, so a frame does not get the globals of a second one.
void refuse_cross_origin_permission_requests(WebKitScriptWorld* isolated);

}  // namespace qm::webext
