#pragma once
// Release-side minisign operations: key pairs, secret-key files and prehashed signatures.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "signature/minisign_files.hpp"

namespace qm::signature {

struct SecretKey {
  KeyId key_id;
  std::array<std::uint8_t, 64> key;  // Ed25519 secret key (seed and public key)
};

struct KeyPair {
  PublicKey public_key;
  SecretKey secret_key;
};

KeyPair generate_key_pair();

// Writes a secret-key file; with a password the key is sealed with scrypt as minisign does.
std::string write_secret_key(const SecretKey& key, const std::optional<std::string>& password);

// Whether a secret-key file needs a password to open.
std::expected<bool, std::string> secret_key_is_encrypted(std::string_view file_text);
std::expected<SecretKey, std::string> read_secret_key(std::string_view file_text,
                                                      const std::optional<std::string>& password);

// A prehashed ("ED") signature with its global signature over the trusted comment.
SignatureFile sign_prehashed(std::span<const std::uint8_t> bytes, const SecretKey& key,
                             std::string_view trusted_comment);
// The same, given the BLAKE2b-512 digest of the bytes (hashed in pieces by the caller).
SignatureFile sign_digest(const std::array<std::uint8_t, 64>& digest, const SecretKey& key,
                          std::string_view trusted_comment);

}  // namespace qm::signature
