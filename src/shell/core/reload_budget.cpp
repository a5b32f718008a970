/*
 * Keeps the times of recent reloads in a deque, oldest first. on_failure drops the expired ones,
 * then either records a reload or clears them all.
 */
#include "shell/core/reload_budget.hpp"

namespace qm::shell::core {

ReloadBudget::Action ReloadBudget::on_failure(Clock::time_point now) {
  while (!reloads_.empty() && now - reloads_.front() >= kSpan) reloads_.pop_front();
  // For example, reloads at 0s, 10s and 20s and a failure at 30s give ShowCrashPage; a failure at
  // 65s instead drops the 0s entry and reloads.
  if (reloads_.size() >= static_cast<std::size_t>(kReloads)) {
    reloads_.clear();
    return Action::ShowCrashPage;
  }
  reloads_.push_back(now);
  return Action::Reload;
}

}  // namespace qm::shell::core
