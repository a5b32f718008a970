/*
 * Parses and writes minisign public-key and signature files. Each file is split into lines, and
 * its second line must decode from base64 to an exact length. For a key that is 42 bytes:
 * algorithm, 8-byte id and 32-byte key. For a signature it is 74 bytes: algorithm, id and 64-byte
 * signature, followed by a trusted-comment line and a 64-byte global signature. Bad encoding is
 * reported before an unknown algorithm. The writers build the same layouts with encode_parts.
 */
#include "signature/minisign_files.hpp"

#include <algorithm>
#include <cstring>

#include "web/base64.hpp"

namespace qm::signature {

namespace {

bool known_algorithm(const std::array<std::uint8_t, 2>& a) {
  // Accepts only "Ed" and "ED".
  return a[0] == 'E' && (a[1] == 'd' || a[1] == 'D');
}

// Decodes one base64 line of exactly N bytes.
template <std::size_t N>
bool decode_exact(std::string_view line, std::array<std::uint8_t, N>& out) {
  auto bytes = web::decode_base64(line);
  // Too few or too many decoded bytes fail the same way bad base64 does.
  if (!bytes || bytes->size() != N) return false;
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return true;
}

template <class... Parts>
std::string encode_parts(const Parts&... parts) {
  std::vector<std::uint8_t> all;
  (all.insert(all.end(), std::begin(parts), std::end(parts)), ...);
  return web::encode_base64(all);
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // Using <= makes text that ends in a line feed yield a final empty line, and makes empty text
  // yield one empty line.
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line =
        text.substr(start, nl == std::string_view::npos ? text.npos : nl - start);
    // Only a line ended by a line feed loses a carriage return; a final unterminated line keeps
    // it.
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view file_text) {
  auto lines = split_lines(file_text);
  std::array<std::uint8_t, 42> raw;
  if (lines.size() < 2 || !decode_exact(lines[1], raw)) {
    return std::unexpected(std::string(kInvalidEncoding));
  }
  PublicKey key;
  std::memcpy(key.algorithm.data(), raw.data(), 2);
  std::memcpy(key.key_id.data(), raw.data() + 2, 8);
  std::memcpy(key.key.data(), raw.data() + 10, 32);
  if (!known_algorithm(key.algorithm)) return std::unexpected(std::string(kUnsupportedAlgorithm));
  return key;
}

std::expected<SignatureFile, std::string> parse_signature(std::string_view file_text) {
  auto lines = split_lines(file_text);
  std::array<std::uint8_t, 74> raw;
  SignatureFile sig;
  if (lines.size() < 4 || !decode_exact(lines[1], raw) ||
      !lines[2].starts_with(kTrustedCommentPrefix) ||
      !decode_exact(lines[3], sig.global_signature)) {
    return std::unexpected(std::string(kInvalidEncoding));
  }
  std::memcpy(sig.algorithm.data(), raw.data(), 2);
  std::memcpy(sig.key_id.data(), raw.data() + 2, 8);
  std::memcpy(sig.signature.data(), raw.data() + 10, 64);
  // The comment is stored without its prefix; write_signature adds the prefix back.
  sig.trusted_comment = std::string(lines[2].substr(kTrustedCommentPrefix.size()));
  if (!known_algorithm(sig.algorithm)) return std::unexpected(std::string(kUnsupportedAlgorithm));
  return sig;
}

std::string key_id_hex(const KeyId& id) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  // The id is stored little-endian; minisign shows it as a number.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    // High nibble first, then low nibble, so each byte gives two digits.
    hex += digits[*it >> 4];
    hex += digits[*it & 15];
  }
  return hex;
}

std::string write_public_key(const PublicKey& key) {
  return "untrusted comment: minisign public key " + key_id_hex(key.key_id) + "\n" +
         encode_parts(key.algorithm, key.key_id, key.key) + "\n";
}

std::string write_signature(const SignatureFile& sig, std::string_view untrusted_comment) {
  return "untrusted comment: " + std::string(untrusted_comment) + "\n" +
         encode_parts(sig.algorithm, sig.key_id, sig.signature) + "\n" +
         std::string(kTrustedCommentPrefix) + sig.trusted_comment + "\n" +
         web::encode_base64(sig.global_signature) + "\n";
}

}  // namespace qm::signature
