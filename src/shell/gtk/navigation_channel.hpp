#pragma once
// UI side of the web-process navigation questions: a socket in a private folder that the web
// processes connect to; each line "N <page-id> <url>" is answered "1\n" (proceed) or "0\n".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qm::shell::gtk {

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

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string folder_;
  std::string path_;
};

}  // namespace qm::shell::gtk
