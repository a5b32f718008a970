#pragma once
// What downloaded installer bytes are, told from their first bytes.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace qm::update {

// zip: an archive holding the installer; nsis: a setup executable; msi: a Windows Installer
// package; deb: a Debian package (the Linux build's installer).
enum class InstallerFormat { zip, nsis, msi, deb };

inline constexpr std::string_view kInvalidBinaryFormat = "invalid updater binary format";

// How many first bytes recognise_installer looks at, at most.
inline constexpr std::size_t kInstallerHeadSize = 32;

// Tried in the order zip, nsis, msi, deb; anything else is kInvalidBinaryFormat.
std::expected<InstallerFormat, std::string> recognise_installer(
    std::span<const std::uint8_t> bytes);

// The extension of a staged installer of that format: "exe", "msi" or "deb" (none for zip).
std::string_view installer_extension(InstallerFormat format) noexcept;

}  // namespace qm::update
