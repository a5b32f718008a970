#pragma once
// One top-level window made from its settings: size, position and minimum in logical pixels
// times the monitor's scale, centred on the primary monitor's work area when asked.
#include <windows.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

#include "config/window_settings.hpp"

namespace qm::shell::win32 {

// Sizes follow each monitor's own scale (per-monitor DPI awareness); call before the first
// window. Later calls change nothing.
void use_monitor_scale();

// The window, not shown yet. on_destroyed runs on WM_DESTROY.
std::expected<HWND, std::string> create_top_level_window(const config::WindowSettings& s,
                                                         HICON icon,
                                                         std::function<void()> on_destroyed);

// Shows it as the settings ask (maximised, taking the focus or not).
void show_top_level_window(HWND hwnd, const config::WindowSettings& s);

}  // namespace qm::shell::win32
