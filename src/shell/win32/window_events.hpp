#pragma once
// Native events of a window, told to listeners on the event bus as the GTK backend tells them:
// resizes, moves, focus, scale and theme changes, close requests, destruction, and (when the
// settings allow dropping) files dragged onto it. Window thread only.
#include <windows.h>

#include <memory>

#include "config/window_settings.hpp"
#include "shell/core/event_bus.hpp"

namespace qm::shell::win32 {

// Watches hwnd until it is destroyed. Files can be dropped only when OLE is set up on the thread.
void watch_window_events(HWND hwnd, const config::WindowSettings& s,
                         std::shared_ptr<core::EventBus> bus);

}  // namespace qm::shell::win32
