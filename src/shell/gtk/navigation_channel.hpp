#pragma once
// UI side of the web-process navigation questions: a socket in a private folder that the web
// processes connect to; each line "N <page-id> <url>" is answered "1\n" (proceed) or "0\n".
// Lines are bounded, reads are cancelled when the channel goes, and no question reaches the
// decision after that.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qm::shell::gtk {

// A question longer than this (an address of megabytes) is not read: its connection is closed
// and the web process takes that as a refusal.
inline constexpr std::size_t kMaxNavigationLine = std::size_t{2} << 20;

class NavigationChannel {
 public:
  using Decide = std::function<bool(std::uint64_t page_id, std::string_view url)>;

  explicit NavigationChannel(Decide decide);
  ~NavigationChannel();
  NavigationChannel(const NavigationChannel&) = delete;
  NavigationChannel& operator=(const NavigationChannel&) = delete;

  // Starts listening; returns an error description when the socket cannot be made.
  std::string start();
  const std::string& folder() const { return folder_; }
  // Removes the socket and its folder; the process is about to end (callable from any thread).
  void remove_files() const;
  const std::string& socket_path() const { return path_; }

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::string folder_;
  std::string path_;
};

}  // namespace qm::shell::gtk
