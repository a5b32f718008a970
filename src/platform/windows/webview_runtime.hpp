#pragma once
// Which installed WebView2 Runtime the loader takes: the runtime's "pv" registry value under the
// per-machine keys, then the per-user key. The registry reading itself is Win32
// (src/shell/win32/webview_loader.cpp); this choice is pure so that it is tested everywhere.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::platform::windows {

// Where a "pv" value was read, in the order they are asked.
enum class RuntimeScope { Machine32, Machine, User };

struct RuntimeVersionReading {
  RuntimeScope scope = RuntimeScope::Machine32;
  std::optional<std::string> pv;  // absent when the key or the value is missing
};

struct RuntimeFound {
  RuntimeScope scope = RuntimeScope::Machine32;
  std::string version;
};

// Missing, empty or "0.0.0.0" means the runtime is not installed there (an uninstall leaves
// the key with that value).
bool names_installed_runtime(const std::optional<std::string>& pv);

// The first reading that names an installed runtime.
std::optional<RuntimeFound> choose_runtime(std::span<const RuntimeVersionReading> readings);

// "per-machine (32-bit view)", "per-machine", "per-user": for error texts.
std::string_view scope_name(RuntimeScope scope);

}  // namespace qm::platform::windows
