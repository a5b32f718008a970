#pragma once
// What this executable is, as the update check names it: operating-system target, architecture
// and the kind of installer that installed it. Each build fixes its own at compile time.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::update {

enum class InstallerKind { deb, rpm, appimage, msi, nsis, unknown };

// The name in {{bundle_type}}: "deb", ..., "unknown".
std::string_view bundle_type_name(InstallerKind kind) noexcept;
// The suffix of platform keys; none for an unknown kind (no suffixed key is tried).
std::optional<std::string_view> platform_key_suffix(InstallerKind kind) noexcept;

struct Identity {
  std::string os;
  std::string arch;
  InstallerKind installer = InstallerKind::unknown;
};

Identity windows_identity();  // windows, x86_64, installed by the NSIS installer
Identity linux_identity();    // linux, x86_64, installed from the Debian package
Identity build_identity();    // the one this executable was built as

// Platform keys tried in a static manifest: <os>-<arch>-<suffix> (when the kind is known),
// then <os>-<arch>.
std::vector<std::string> candidate_keys(const Identity& identity);

}  // namespace qm::update
