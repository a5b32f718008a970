#pragma once
// The verify step of an update: the received installer against the update's signature and key.
// A prehashed signature is checked on the digest taken as the bytes arrived; a legacy one covers
// the bytes themselves, which are read where they lie.
#include <expected>
#include <filesystem>
#include <string>

#include "signature/verify.hpp"
#include "update/receive.hpp"

namespace qm::update {

// folder is the one the file was received in, named when it cannot be read.
std::expected<void, std::string> verify_installer(const ReceivedInstaller& received,
                                                  const signature::InstallerCheck& check,
                                                  const std::filesystem::path& folder);

}  // namespace qm::update
