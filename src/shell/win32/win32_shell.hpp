#pragma once
// The Win32 window shell: windows, message loop and the WebView2 loader. This header includes
// no Windows header.
#include <memory>

#include "shell/window_shell.hpp"

namespace qm::shell::win32 {

std::unique_ptr<WindowShell> make_win32_shell();

}  // namespace qm::shell::win32
