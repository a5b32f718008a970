// Stands in for the archive reader in a build made without the Windows libzip: every archive is
// refused, so the rest of the installation can be built and tested meanwhile.
#include "update/zip_extract.hpp"

namespace qm::update {

std::optional<std::string> unsafe_entry_reason(std::string_view) {
  return std::nullopt;
}

std::expected<void, std::string> extract_zip(std::span<const std::uint8_t>,
                                             const std::filesystem::path&) {
  return std::unexpected(std::string("unsupported Zip archive: this build has no archive reader"));
}

std::expected<std::filesystem::path, std::string> find_top_level_installer(
    const std::filesystem::path&, std::span<const std::string_view>) {
  return std::unexpected(std::string(kNoInstallerInArchive));
}

}  // namespace qm::update
