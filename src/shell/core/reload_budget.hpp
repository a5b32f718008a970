#pragma once
// What a window does when its web process fails: reload the page, but not without end. A page
// that takes its web process down every time it loads would otherwise reload for ever; after a
// few failures in a short time the window shows the shell's own page instead, and waits for the
// user.
#include <chrono>
#include <deque>

namespace qm::shell::core {

class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kReloads = 3;
  static constexpr Clock::duration kSpan = std::chrono::minutes(1);

  enum class Action { Reload, ShowCrashPage };

  // One failure at `now`. Reload while fewer than kReloads reloads were made in the last kSpan;
  // else ShowCrashPage, which also starts the count afresh for the user's own Reload.
  Action on_failure(Clock::time_point now);

 private:
  std::deque<Clock::time_point> reloads_;
};

}  // namespace qm::shell::core
