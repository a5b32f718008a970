/*
 * Names this build's platform for the update check. The installer kind becomes the {{bundle_type}}
 * text and an optional key suffix, and the build's fixed identity yields the ordered manifest
 * keys.
 */
#include "update/identity.hpp"

namespace qm::update {

std::string_view bundle_type_name(InstallerKind kind) noexcept {
  switch (kind) {
    case InstallerKind::deb:
      return "deb";
    case InstallerKind::rpm:
      return "rpm";
    case InstallerKind::appimage:
      return "appimage";
    case InstallerKind::msi:
      return "msi";
    case InstallerKind::nsis:
      return "nsis";
    case InstallerKind::unknown:
      // An unknown kind, and any value outside the enumeration, leaves the switch and gets
      // "unknown".
      break;
  }
  return "unknown";
}

std::optional<std::string_view> platform_key_suffix(InstallerKind kind) noexcept {
  if (kind == InstallerKind::unknown) return std::nullopt;
  return bundle_type_name(kind);
}

Identity windows_identity() {
  return {"windows", "x86_64", InstallerKind::nsis};
}
Identity linux_identity() {
  return {"linux", "x86_64", InstallerKind::deb};
}

Identity build_identity() {
#ifdef _WIN32
  return windows_identity();
#else
  return linux_identity();
#endif
}

std::vector<std::string> candidate_keys(const Identity& identity) {
  const std::string base = identity.os + "-" + identity.arch;
  std::vector<std::string> keys;
  // For linux_identity this yields ["linux-x86_64-deb", "linux-x86_64"]; the order matters because
  // choose_download takes the first key present in the manifest.
  if (auto suffix = platform_key_suffix(identity.installer))
    keys.push_back(base + "-" + std::string(*suffix));
  keys.push_back(base);
  return keys;
}

}  // namespace qm::update
