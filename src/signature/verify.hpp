#pragma once
// Checks an update installer against the configured key before anything may use it.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "signature/minisign_files.hpp"

namespace qm::signature {

// `signature_text` and `key_text` are base64 of a minisign signature file and public-key file,
// as the manifest and the configuration carry them. Fails with one of the update texts.
std::expected<void, std::string> verify_installer_signature(std::span<const std::uint8_t> bytes,
                                                            std::string_view signature_text,
                                                            std::string_view key_text);

// The checks after decoding, shared with the release tool's plain files.
std::expected<void, std::string> verify_files(std::span<const std::uint8_t> bytes,
                                              const SignatureFile& sig, const PublicKey& key);

}  // namespace qm::signature
