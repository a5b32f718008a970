#pragma once
#include <gtk/gtk.h>

#include "config/window_settings.hpp"
#include "shell/window_fit.hpp"

namespace qm::shell::gtk {

// The window's size for the monitor it opens on (the one under the pointer, where GTK centres
// new windows in the work area).
FittedSize fit_to_monitor(const config::WindowSettings& s);

}  // namespace qm::shell::gtk
