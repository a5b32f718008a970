#pragma once
// The theme a window shows: its own if its settings name one, else the system's, which the user
// picks for applications in the personalisation settings.
#include <windows.h>

#include "config/window_settings.hpp"
#include "shell/core/window_queries.hpp"

namespace qm::shell::win32 {

// AppsUseLightTheme under HKCU\...\Themes\Personalize: 0 is dark; absent (older systems, Wine)
// is light.
core::Theme system_theme();

core::Theme window_theme(const config::WindowSettings& s);

// Whether a WM_SETTINGCHANGE's lParam tells of a new colour set (the applications' theme).
bool is_theme_change(LPARAM lp);

}  // namespace qm::shell::win32
