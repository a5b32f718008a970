#include "app/run.hpp"
#include "shell/gtk/gtk_shell.hpp"

int main() {
  qm::app::run({
      .make_shell = qm::shell::gtk::make_gtk_shell,
      .build_context = qm::config::build_shell_context,
  });
}
