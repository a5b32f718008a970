#pragma once
// The task dialog shown when no WebView2 Runtime is installed for this user.
namespace qm::shell::win32 {

// Modal, no owner; returns when the user closes it (OK, Esc or the close box).
void show_missing_runtime_dialog();

}  // namespace qm::shell::win32
