#include <iostream>

#include "app/command_line.hpp"
#include "app/process_host.hpp"
#include "app/run.hpp"
#ifdef _WIN32
#include "shell/win32/win32_shell.hpp"
#else
#include "shell/gtk/gtk_shell.hpp"
#endif

int main(int argc, char** argv) {
  const std::span<char* const> args{argv, static_cast<std::size_t>(argc)};
  if (auto status = qm::app::answer_command_line(args, std::cout)) return *status;
  // Taken before anything else, so a restart starts what was started.
  qm::app::app_process_host().set_starting_arguments(args);
  qm::app::run({
#ifdef _WIN32
      .make_shell = qm::shell::win32::make_win32_shell,
#else
      .make_shell = qm::shell::gtk::make_gtk_shell,
#endif
      .build_context = qm::config::build_shell_context,
  });
}
