#include "app/process_host.hpp"
#include "app/run.hpp"
#include "shell/gtk/gtk_shell.hpp"

int main(int argc, char** argv) {
  // Taken before anything else, so a restart starts what was started.
  qm::app::app_process_host().set_starting_arguments({argv, static_cast<std::size_t>(argc)});
  qm::app::run({
      .make_shell = qm::shell::gtk::make_gtk_shell,
      .build_context = qm::config::build_shell_context,
  });
}
