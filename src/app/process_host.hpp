#pragma once
// The application's side of the process service: the window shell's loop and clean-up, the
// starting executable and arguments, and the end of the process.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/io_error.hpp"
#include "process/process_service.hpp"
#include "shell/window_shell.hpp"

namespace qm::app {

class AppProcessHost final : public process::ProcessHost {
 public:
  // Called first thing in main(): the executable as started and the arguments after its name.
  void set_starting_arguments(std::span<char* const> argv);
  // The shell whose loop exit requests go to; none before run() has made it.
  void attach(shell::WindowShell* shell) { shell_ = shell; }

  // The arguments after the program name, as started.
  const std::vector<std::string>& starting_arguments() const { return arguments_; }

  std::expected<void, std::string> post_exit(int code) override;
  // Runs on the window thread, also when called from a worker (the installation).
  void pre_exit_cleanup() override;
  void show_windows_again();
  std::expected<void, std::string> relaunch() override;
  void log(std::string_view line) override;
  void end_process(int code) override;
  // The same end, asked for on another thread (the installation's worker): it runs on the
  // window thread, which owns what the end removes (running downloads, the navigation socket).
  [[noreturn]] void end_process_on_window_thread(int code);

 private:
  shell::WindowShell* shell_ = nullptr;
  std::expected<std::string, platform::IoError> executable_ =
      std::unexpected(platform::IoError{"the starting executable was not taken", std::nullopt});
  std::vector<std::string> arguments_;
};

AppProcessHost& app_process_host();

// The restart flag and exit sequence over app_process_host().
const std::shared_ptr<process::ProcessLifecycle>& app_lifecycle();

}  // namespace qm::app
