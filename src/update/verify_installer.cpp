/*
 * Checks a received installer against an update's signature and key: a prehashed signature is
 * verified on the digest kept from receiving, and any other on the mapped file bytes, with a
 * mapping failure reported against the folder.
 */
#include "update/verify_installer.hpp"

namespace qm::update {

std::expected<void, std::string> verify_installer(const ReceivedInstaller& received,
                                                  const signature::InstallerCheck& check,
                                                  const std::filesystem::path& folder) {
  if (check.sig.prehashed()) {
    const auto digest = received.digest ? *received.digest : signature::Prehash().finish();
    return signature::verify_prehashed(digest, check.sig, check.key);
  }
  auto mapped = received.file.map();
  if (!mapped) return std::unexpected(read_failure_text(folder, mapped.error()));
  return signature::verify_files(mapped->bytes(), check.sig, check.key);
}

}  // namespace qm::update
