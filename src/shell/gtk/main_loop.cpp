/*
 * Wraps std::function tasks as GLib sources on the default main context; each task lives on the
 * heap until GLib's destroy notify frees it, whether it ran or was cancelled.
 */
#include "shell/gtk/main_loop.hpp"

#include "shell/window_thread_calls.hpp"

namespace qm::shell::gtk {

namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer task) {
  run_at_loop_edge(*static_cast<Task*>(task));
  // One-shot: the source is dropped after a single run.
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer task) {
  delete static_cast<Task*>(task);
}

}  // namespace

void invoke_on_main(std::function<void()> fn) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task, new Task(std::move(fn)),
                             delete_task);
}

guint post_to_main(std::function<void()> fn, int priority) {
  return g_idle_add_full(priority, run_task, new Task(std::move(fn)), delete_task);
}

guint post_to_main_after(guint ms, std::function<void()> fn) {
  return g_timeout_add_full(G_PRIORITY_DEFAULT, ms, run_task, new Task(std::move(fn)), delete_task);
}

}  // namespace qm::shell::gtk
