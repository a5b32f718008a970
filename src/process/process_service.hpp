#pragma once
// The `process` service: pages end the application (`exit`) or start it again (`restart`).
// Both only ask the window thread's event loop to stop; the exit sequence (finish) does the rest.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "shell/service.hpp"

namespace qm::process {

inline constexpr std::string_view kProcessServiceName = "process";

// The exit code that marks an exit request as a restart.
inline constexpr std::int32_t kRestartCode = 2147483647;

// What the service needs from the application.
class ProcessHost {
 public:
  virtual ~ProcessHost() = default;
  // Posts an exit request to the window thread's event loop; an error when no loop runs.
  virtual std::expected<void, std::string> post_exit(int code) = 0;
  // Releases every page's stored objects and hides every window.
  virtual void pre_exit_cleanup() = 0;
  // Starts the program again with its starting arguments.
  virtual std::expected<void, std::string> relaunch() = 0;
  // The shell's log facility.
  virtual void log(std::string_view line) = 0;
  // Ends the process at once (the real host does not return).
  virtual void end_process(int code) = 0;
};

// The application's side of ending: the restart flag and the exit sequence.
class ProcessLifecycle {
 public:
  explicit ProcessLifecycle(ProcessHost& host) : host_(host) {}

  void request_restart() { restart_.store(true); }
  bool restart_requested() const { return restart_.load(); }

  // The exit sequence, once the event loop has stopped with code: the pre-exit clean-up, then
  // the relaunch and status 0 if a restart was asked for, else status code.
  void finish(int code);

  ProcessHost& host() { return host_; }

 private:
  ProcessHost& host_;
  std::atomic<bool> restart_{false};
};

// The registration: commands "exit" {code: i32} and "restart", on the window thread.
shell::ServiceRegistration process_service(std::shared_ptr<ProcessLifecycle> lifecycle);

}  // namespace qm::process
