#pragma once
// Web-process side of download decisions: the links the top-level document's own clicks follow.
#include <webkit2/webkit-web-extension.h>

namespace qm::webext {

// Reports every link the top-level document's clicks follow to the UI process ("download-link",
// "(sb)": the link's address and whether the document had the user's activation), read in the
// isolated world so that the page cannot fake or hide them. Frames report nothing: a download
// no report accounts for is one the user is asked about.
void report_top_level_link_clicks(WebKitWebExtension* extension, WebKitScriptWorld* isolated);

}  // namespace qm::webext
