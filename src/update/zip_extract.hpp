#pragma once
// Extraction of a downloaded installer archive into the staging folder, refusing every entry
// that could write outside it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::update {

// Why an entry name is unsafe to extract (absolute, a drive or `..` part, an empty or NUL
// part); none when it stays inside the folder. Both / and \ count as separators.
std::optional<std::string> unsafe_entry_reason(std::string_view name);

// Extracts every entry of the archive into folder (an empty, existing folder). Refuses the
// whole archive before writing anything when an entry is unsafe or a symbolic link. Texts:
// "invalid Zip archive: ..." and "unsupported Zip archive: ..." from the archive layer, or the
// operating system's text when a file cannot be written.
std::expected<void, std::string> extract_zip(std::span<const std::uint8_t> archive,
                                             const std::filesystem::path& folder);

inline constexpr std::string_view kNoInstallerInArchive =
    "binary for the current target not found in the archive";

// The first regular file directly in folder, in directory-listing order, whose extension is
// exactly one of extensions (case-sensitive), or kNoInstallerInArchive.
std::expected<std::filesystem::path, std::string> find_top_level_installer(
    const std::filesystem::path& folder, std::span<const std::string_view> extensions);

}  // namespace qm::update
