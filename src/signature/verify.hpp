#pragma once
// Checks an update installer against the configured key before anything may use it.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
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

// The signature and key of one check, decoded and read with the update texts: the first half of
// verify_installer_signature.
struct InstallerCheck {
  SignatureFile sig;
  PublicKey key;
};
std::expected<InstallerCheck, std::string> read_installer_check(std::string_view signature_text,
                                                                std::string_view key_text);

// The checks after decoding, shared with the release tool's plain files.
std::expected<void, std::string> verify_files(std::span<const std::uint8_t> bytes,
                                              const SignatureFile& sig, const PublicKey& key);

// BLAKE2b-512 of bytes given in pieces: what a prehashed ("ED") signature covers.
class Prehash {
 public:
  Prehash();
  ~Prehash();
  Prehash(const Prehash&) = delete;
  Prehash& operator=(const Prehash&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, 64> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// verify_files for a prehashed signature, given the digest of the bytes: for callers that hash
// a large file in pieces rather than hold it.
std::expected<void, std::string> verify_prehashed(const std::array<std::uint8_t, 64>& digest,
                                                  const SignatureFile& sig, const PublicKey& key);

}  // namespace qm::signature
