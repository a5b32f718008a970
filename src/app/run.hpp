#pragma once
#include <functional>
#include <memory>

#include "app/context_thread.hpp"
#include "shell/window_shell.hpp"

namespace qm::app {

// What run() stands on; tests replace parts to drive each fatal path.
struct RunDeps {
  std::function<std::unique_ptr<shell::WindowShell>()> make_shell;
  ContextConstructor build_context;
  ThreadSpawner spawn = spawn_pthread;
};

// The services in registration order (guard, opener, process, updater, as they exist).
std::shared_ptr<shell::ServiceRegistry> register_services();

// Assembles and runs the application; ends the process with the loop's exit code, or 101
// on a fatal start-up failure. Never returns.
[[noreturn]] void run(RunDeps deps);

}  // namespace qm::app
