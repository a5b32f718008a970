#pragma once
// Requests for the user's consent: cross-origin frames' refused before their scripts run, the
// top-level origin's announced to the UI (shell/gtk/consent/requests.hpp decides them).
#include <webkit2/webkit-web-extension.h>

namespace qm::webext {

// Connects to every new window object of the default world; origins are read in `isolated`,
// the extension's own world, so a frame does not get the globals of a second one. Announced
// requests go to the UI as "consent-ask" messages: (origin, kind, starting), kind one of
// "notifications", "geolocation", "user-media", "display-capture", "clipboard-read"; starting
// is false once the call that may have made the request has returned.
void guard_consent_requests(WebKitWebExtension* extension, WebKitScriptWorld* isolated);

}  // namespace qm::webext
