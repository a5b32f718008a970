#pragma once
// Tasks for the window thread's main loop (GLib's default main context), from any thread. The
// one place that turns a std::function into a main-context source.
#include <glib.h>

#include <functional>

namespace qm::shell::gtk {

// Runs fn at once when the caller owns the main context (the window thread while its loop
// runs), else from the loop at the default priority.
void invoke_on_main(std::function<void()> fn);

// Runs fn once from the loop at `priority`, never at once. The source id cancels it
// (g_source_remove) until it has run.
guint post_to_main(std::function<void()> fn, int priority = G_PRIORITY_DEFAULT_IDLE);

// Runs fn once from the loop, `ms` milliseconds from now.
guint post_to_main_after(guint ms, std::function<void()> fn);

}  // namespace qm::shell::gtk
