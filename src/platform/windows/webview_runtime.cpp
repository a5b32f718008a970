/*
 * Picks a WebView2 Runtime version from registry readings, scanning them in the caller's order so
 * the first installed one wins and later readings are not looked at.
 */
#include "platform/windows/webview_runtime.hpp"

namespace qm::platform::windows {

bool names_installed_runtime(const std::optional<std::string>& pv) {
  return pv && !pv->empty() && *pv != "0.0.0.0";
}

std::optional<RuntimeFound> choose_runtime(std::span<const RuntimeVersionReading> readings) {
  for (const RuntimeVersionReading& r : readings) {
    if (names_installed_runtime(r.pv)) return RuntimeFound{r.scope, *r.pv};
  }
  return std::nullopt;
}

std::string_view scope_name(RuntimeScope scope) {
  switch (scope) {
    case RuntimeScope::Machine32:
      return "per-machine (32-bit view)";
    case RuntimeScope::Machine:
      return "per-machine";
    case RuntimeScope::User:
      return "per-user";
  }
  // Reached only for a value outside the three named scopes.
  return "unknown";
}

}  // namespace qm::platform::windows
