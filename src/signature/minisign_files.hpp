#pragma once
// The minisign key and signature file formats: reading (with the texts an update reports)
// and writing (for the release tool).
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::signature {

inline constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  std::array<std::uint8_t, 2> algorithm;  // "Ed"
  KeyId key_id;
  std::array<std::uint8_t, 32> key;
};

struct SignatureFile {
  std::array<std::uint8_t, 2> algorithm;  // "Ed": over the bytes; "ED": over their BLAKE2b-512
  KeyId key_id;
  std::array<std::uint8_t, 64> signature;
  std::string trusted_comment;  // after the "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature;

  bool prehashed() const { return algorithm[1] == 'D'; }
};

// Lines split at line feeds, one carriage return before each removed.
std::vector<std::string_view> split_lines(std::string_view text);

std::expected<PublicKey, std::string> parse_public_key(std::string_view file_text);
std::expected<SignatureFile, std::string> parse_signature(std::string_view file_text);

std::string write_public_key(const PublicKey& key);
std::string write_signature(const SignatureFile& sig, std::string_view untrusted_comment);

std::string key_id_hex(const KeyId& id);  // upper case, most significant byte first

}  // namespace qm::signature
