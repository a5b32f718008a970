#pragma once
// Script dialogs headed by the document that opened them: the UI process hears a dialog without
// learning which frame opened it.
#include <webkit2/webkit-web-extension.h>

#include <string>

namespace qm::webext {

// Before each document's scripts run, its alert, confirm and prompt start their message with
// `tag` + the document's origin (read in `isolated`, the extension's own world) + "\x01". The
// tag is the UI process's secret, so no page can write another origin's heading; a dialog
// without it comes from a document none of this ran in, and names no origin.
void tag_script_dialogs(WebKitScriptWorld* isolated, std::string tag);

}  // namespace qm::webext
