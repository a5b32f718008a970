#pragma once
// Files dragged onto a window from other programs, told as drag events: enter (paths and
// place), over (place), drop (paths and place) and leave. Places are physical pixels in the
// window's client area, where the webview is. Drags that carry no files are refused and not told.
#include <windows.h>

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm::shell::win32 {

class FileDropTarget;
using DropEmitter = std::function<void(std::string_view event, const nlohmann::json& payload)>;

// Registers the window as an OLE drop target; nullptr when OLE refuses (not set up on the thread).
FileDropTarget* register_file_drop(HWND hwnd, DropEmitter emit);
// Before the window goes.
void revoke_file_drop(HWND hwnd, FileDropTarget* target);

}  // namespace qm::shell::win32
