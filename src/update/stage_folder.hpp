#pragma once
// The installer staging folder: a fresh folder in the temporary directory that the shell never
// removes, so the installer it launches can still read it after the shell has exited.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qm::update {

// Six characters from A-Z, a-z, 0-9 drawn from the system's cryptographic random source.
std::expected<std::string, std::string> random_folder_suffix();

// Creates <temp_dir>/<product>-<version>-updater-XXXXXX; the folder must not exist yet (a name
// that is taken is drawn again, a few times).
std::expected<std::filesystem::path, std::string> create_staging_folder(
    const std::filesystem::path& temp_dir, std::string_view product, std::string_view version);

// Writes bytes to a new file at path, which must not exist, and flushes it completely.
std::expected<void, std::string> write_new_file(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes);

// Paths and UTF-8 text, the same on every platform: a char path on Windows means the system's
// code page, and the temporary folder of a user with a name outside it must survive the trip.
std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_from_path(const std::filesystem::path& path);

// "<product>-<version>-installer.<extension>".
std::string staged_installer_name(std::string_view product, std::string_view version,
                                  std::string_view extension);

}  // namespace qm::update
