#pragma once
// The GTK 3 + WebKitGTK 4.1 window shell. This header includes no GTK or WebKit header.
#include <memory>

#include "shell/window_shell.hpp"

namespace qm::shell::gtk {

std::unique_ptr<WindowShell> make_gtk_shell();

}  // namespace qm::shell::gtk
