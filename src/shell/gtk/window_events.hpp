#pragma once
// Native events of windows and webviews, told to listeners on the event bus: resizes, moves,
// focus, theme and scale changes, close requests, destruction, and dropped files. A page's
// listeners go with it when the webview commits a new document.
#include <memory>

#include "shell/core/event_bus.hpp"
#include "shell/gtk/gtk_windows.hpp"

namespace qm::shell::gtk {

// Connects the window's and webview's signals; `drag_drop` takes file drops from the page.
void connect_window_events(WindowEntry* w, std::shared_ptr<core::EventBus> bus, bool drag_drop);

// Tells every window's listeners when the system theme changes. Call once.
void watch_system_theme(GtkWindows* windows);

// The window is going: tells its listeners and drops its page's listeners.
void window_gone(WindowEntry* w);

}  // namespace qm::shell::gtk
