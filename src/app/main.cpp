#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/process_host.hpp"
#include "app/run.hpp"
#ifdef _WIN32
#include "platform/windows/win32/starting_arguments.hpp"
#include "shell/win32/win32_shell.hpp"
#else
#include "shell/gtk/gtk_shell.hpp"
#endif

int main([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
  // The wide command line, not the C runtime's argv: a restart and an installer's /ARGS carry
  // every argument exactly, whatever the ANSI code page can show.
  std::vector<std::string> wide = qm::platform::windows::starting_arguments();
  std::vector<char*> pointers;
  for (std::string& arg : wide) pointers.push_back(arg.data());
  const std::span<char* const> args{pointers};
#else
  const std::span<char* const> args{argv, static_cast<std::size_t>(argc)};
#endif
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
