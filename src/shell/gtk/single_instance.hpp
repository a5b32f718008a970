#pragma once
// One shell per user session and profile folder. The running shell holds an abstract Unix
// socket whose name is made from the user id, the session's runtime folder and the profile
// folder (no file to leave behind: the name goes with the process). A later start connects,
// asks "raise" with its start-up notification id, and ends once the running shell says "ok".
// Only processes of the same user are listened to, and nothing but the raise is passed on.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qm::shell::gtk {

// The socket name (without the leading NUL) for this user, runtime folder and profile folder.
std::string instance_name(std::string_view runtime_folder, std::string_view profile_folder);

// What claiming the name gave.
struct InstanceClaim {
  enum class Outcome {
    Primary,  // this process holds the name: listen_fd is its listening socket
    Raised,   // a running shell raised its window: this start ends
    Alone,    // no answer within the patience, or the name is held by another user: run alone
  };
  Outcome outcome = Outcome::Alone;
  int listen_fd = -1;
};

// Claims the name; when a shell holds it, asks it to raise its window. A shell that is ending
// (it no longer answers, or refuses) is waited for up to patience, so a restart's new process
// never mistakes its ending parent for a running shell.
InstanceClaim claim_instance(const std::string& name, std::string_view startup_id,
                             std::chrono::milliseconds patience);

// Takes the name if it is free, asking no one: the listening socket, or -1.
int take_instance_name(const std::string& name);

// Serves "raise" requests on the main loop, on a listening socket from claim_instance.
class InstanceListener {
 public:
  using Raise = std::function<bool(const std::string& startup_id)>;  // false: refused

  InstanceListener(int listen_fd, Raise raise);
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::shell::gtk
