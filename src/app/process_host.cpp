#include "app/process_host.hpp"

#include <cstdio>

#include "app/fatal.hpp"
#include "platform/relaunch.hpp"

namespace qm::app {

void AppProcessHost::set_starting_arguments(std::span<char* const> argv) {
  executable_ = platform::current_executable();
  arguments_.clear();
  for (std::size_t i = 1; i < argv.size() && argv[i]; ++i) arguments_.emplace_back(argv[i]);
}

std::expected<void, std::string> AppProcessHost::post_exit(int code) {
  if (shell_ && shell_->post_exit(code)) return {};
  return std::unexpected("the event loop is not running");
}

void AppProcessHost::pre_exit_cleanup() {
  if (shell_) shell_->run_on_window_thread([shell = shell_] { shell->pre_exit_cleanup(); });
}

void AppProcessHost::show_windows_again() {
  if (shell_) shell_->run_on_window_thread([shell = shell_] { shell->show_windows(); });
}

std::expected<void, std::string> AppProcessHost::relaunch() {
  if (!executable_) return std::unexpected(executable_.error().display());
  if (auto started = platform::start_detached(*executable_, arguments_); !started) {
    return std::unexpected(started.error().display());
  }
  return {};
}

void AppProcessHost::log(std::string_view line) {
  // The shell's log facility has no sink; the test build shows it for the end-to-end tests.
#ifdef QUILLMERE_TEST_BUILD
  std::fprintf(stderr, "[test] shell log: %.*s\n", static_cast<int>(line.size()), line.data());
#else
  (void)line;
#endif
}

void AppProcessHost::end_process(int code) {
  // The process ends without running destructors: what the shell made in shared places goes now.
  if (shell_) shell_->remove_shared_files();
  exit_now(code);
}

void AppProcessHost::end_process_on_window_thread(int code) {
  if (shell_) shell_->run_on_window_thread([this, code] { end_process(code); });
  // No loop took it: the window thread is ending the process itself and removes those files.
  exit_now(code);
}

AppProcessHost& app_process_host() {
  static AppProcessHost host;
  return host;
}

const std::shared_ptr<process::ProcessLifecycle>& app_lifecycle() {
  static const auto lifecycle = std::make_shared<process::ProcessLifecycle>(app_process_host());
  return lifecycle;
}

}  // namespace qm::app
