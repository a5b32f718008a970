#pragma once
// Cross-origin frames' permission requests, refused in the web process before their scripts run.
#include <webkit2/webkit-web-extension.h>

namespace qm::webext {

// Connects to every new window object of the default world.
void refuse_cross_origin_permission_requests();

}  // namespace qm::webext
