/*
 * Creates, seals, reads and uses minisign Ed25519 secret keys with libsodium. A secret-key file is
 * a comment line and one base64 line of kSize bytes. That line holds algorithm tags, an scrypt
 * salt and limits, then the key id, the secret key and a BLAKE2b checksum. With a password, those
 * last three are XORed with an scrypt-derived stream, and the same XOR opens them again.
 * secret_key_bytes is the first step shared by secret_key_is_encrypted and read_secret_key.
 * sign_digest makes both signatures of a prehashed signature file.
 */
#include "signature/keys.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "web/base64.hpp"

namespace qm::signature {

namespace {

// Layout of the secret-key file's base64 line.
constexpr std::size_t kAlg = 0, kKdfAlg = 2, kCksumAlg = 4, kSalt = 6, kOps = 38, kMem = 46,
                      kKeynum = 54, kKeynumSize = 8 + 64 + 32, kSize = kKeynum + kKeynumSize;

// Stores v least significant byte first; for example, 0x0102 becomes the bytes 02 01 followed by
// six zeros.
void put_le64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t get_le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  // Walks from the last byte down, so the first byte ends up least significant, mirroring
  // put_le64.
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// BLAKE2b-256 over the algorithm, the key id and the secret key.
std::array<std::uint8_t, 32> checksum(const SecretKey& key) {
  std::array<std::uint8_t, 32> out;
  crypto_generichash_state st;
  // With no key (nullptr, 0) this is a plain hash, with the 32-byte length taken from out.
  crypto_generichash_init(&st, nullptr, 0, out.size());
  crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>("Ed"), 2);
  crypto_generichash_update(&st, key.key_id.data(), key.key_id.size());
  crypto_generichash_update(&st, key.key.data(), key.key.size());
  crypto_generichash_final(&st, out.data(), out.size());
  return out;
}

// Fills len bytes from the password with scrypt, using the given salt and limits; returns false
// when the library reports failure.
bool derive(std::uint8_t* out, std::size_t len, const std::string& password,
            const std::uint8_t* salt, std::uint64_t ops, std::uint64_t mem) {
  return crypto_pwhash_scryptsalsa208sha256(out, len, password.data(), password.size(), salt, ops,
                                            static_cast<std::size_t>(mem)) == 0;
}

}  // namespace

KeyPair generate_key_pair() {
  // sodium_init is negative only when the library cannot start; every public entry point here
  // calls it because any of them may be first.
  if (sodium_init() < 0) std::abort();
  KeyPair kp;
  kp.public_key.algorithm = {'E', 'd'};
  // The key id is random rather than derived from the key; the secret key copies it so that its
  // signatures name this public key.
  randombytes_buf(kp.public_key.key_id.data(), kp.public_key.key_id.size());
  crypto_sign_keypair(kp.public_key.key.data(), kp.secret_key.key.data());
  kp.secret_key.key_id = kp.public_key.key_id;
  return kp;
}

std::string write_secret_key(const SecretKey& key, const std::optional<std::string>& password) {
  if (sodium_init() < 0) std::abort();
  // Zero-filled, so an unsealed key keeps its KDF tag, salt and limits all zero.
  std::vector<std::uint8_t> raw(kSize, 0);
  std::memcpy(&raw[kAlg], "Ed", 2);
  std::memcpy(&raw[kCksumAlg], "B2", 2);
  std::uint8_t* keynum = &raw[kKeynum];
  std::memcpy(keynum, key.key_id.data(), 8);
  std::memcpy(keynum + 8, key.key.data(), 64);
  auto sum = checksum(key);
  // The checksum follows the 72 bytes of id and key, inside the span that gets sealed.
  std::memcpy(keynum + 72, sum.data(), 32);
  if (password) {
    std::memcpy(&raw[kKdfAlg], "Sc", 2);
    randombytes_buf(&raw[kSalt], 32);
    const std::uint64_t ops = crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE;
    const std::uint64_t mem = crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE;
    put_le64(&raw[kOps], ops);
    put_le64(&raw[kMem], mem);
    std::array<std::uint8_t, kKeynumSize> stream;
    if (!derive(stream.data(), stream.size(), *password, &raw[kSalt], ops, mem)) std::abort();
    // One XOR seals id, key and checksum together; read_secret_key applies the same XOR with the
    // same derived stream.
    for (std::size_t i = 0; i < kKeynumSize; ++i) keynum[i] ^= stream[i];
    sodium_memzero(stream.data(), stream.size());
  }
  std::string text =
      "untrusted comment: minisign encrypted secret key\n" + web::encode_base64(raw) + "\n";
  // The encrypted header is built first; for an unsealed key, only the text before the first line
  // feed is replaced.
  if (!password) text.replace(0, text.find('\n'), "untrusted comment: minisign secret key");
  sodium_memzero(raw.data(), raw.size());
  return text;
}

namespace {
// Checks only the line count, the decoded length and the two fixed tags; callers judge the KDF tag
// themselves.
std::expected<std::vector<std::uint8_t>, std::string> secret_key_bytes(std::string_view file_text) {
  auto lines = split_lines(file_text);
  // The first line is the untrusted comment; the base64 key data is the second.
  if (lines.size() < 2) return std::unexpected(std::string(kInvalidEncoding));
  auto raw = web::decode_base64(lines[1]);
  if (!raw || raw->size() != kSize) return std::unexpected(std::string(kInvalidEncoding));
  if (std::memcmp(raw->data(), "Ed", 2) != 0 ||
      std::memcmp(raw->data() + kCksumAlg, "B2", 2) != 0) {
    return std::unexpected(std::string(kUnsupportedAlgorithm));
  }
  return *raw;
}
}  // namespace

std::expected<bool, std::string> secret_key_is_encrypted(std::string_view file_text) {
  auto raw = secret_key_bytes(file_text);
  if (!raw) return std::unexpected(raw.error());
  // Any KDF tag other than "Sc" counts as unencrypted here, although read_secret_key also rejects
  // tags that are neither "Sc" nor zero.
  return std::memcmp(raw->data() + kKdfAlg, "Sc", 2) == 0;
}

std::expected<SecretKey, std::string> read_secret_key(std::string_view file_text,
                                                      const std::optional<std::string>& password) {
  // Unlike the writers, which abort, a reader reports a library start failure as an error.
  if (sodium_init() < 0) return std::unexpected("cannot initialise the crypto library");
  auto raw = secret_key_bytes(file_text);
  if (!raw) return std::unexpected(raw.error());
  std::uint8_t* keynum = raw->data() + kKeynum;
  if (std::memcmp(raw->data() + kKdfAlg, "Sc", 2) == 0) {
    if (!password) return std::unexpected("the secret key is encrypted: a password is needed");
    std::array<std::uint8_t, kKeynumSize> stream;
    // The salt and limits come from the file itself, so keys sealed with other limits still open.
    if (!derive(stream.data(), stream.size(), *password, raw->data() + kSalt,
                get_le64(raw->data() + kOps), get_le64(raw->data() + kMem))) {
      return std::unexpected("cannot derive the key from the password");
    }
    for (std::size_t i = 0; i < kKeynumSize; ++i) keynum[i] ^= stream[i];
  } else if (raw->at(kKdfAlg) != 0 || raw->at(kKdfAlg + 1) != 0) {
    return std::unexpected(std::string(kUnsupportedAlgorithm));
  }
  SecretKey key;
  std::memcpy(key.key_id.data(), keynum, 8);
  std::memcpy(key.key.data(), keynum + 8, 64);
  // minisign leaves the checksum of an unsealed key zero; a sealed key's checksum tells
  // whether the password was right.
  static constexpr std::uint8_t kZero[32] = {};
  const bool sealed = std::memcmp(raw->data() + kKdfAlg, "Sc", 2) == 0;
  auto sum = checksum(key);
  // A wrong password garbles id, key and stored checksum alike, so the recomputed sum no longer
  // matches.
  if (std::memcmp(sum.data(), keynum + 72, 32) != 0 &&
      (sealed || std::memcmp(keynum + 72, kZero, 32) != 0)) {
    return std::unexpected(sealed ? "wrong password for that key"
                                  : "the secret key file is damaged (checksum mismatch)");
  }
  sodium_memzero(raw->data(), raw->size());
  return key;
}

SignatureFile sign_digest(const std::array<std::uint8_t, 64>& digest, const SecretKey& key,
                          std::string_view trusted_comment) {
  if (sodium_init() < 0) std::abort();
  SignatureFile sig;
  // "ED" marks a prehashed signature: the signed message is the 64-byte digest, not the file
  // bytes.
  sig.algorithm = {'E', 'D'};
  sig.key_id = key.key_id;
  crypto_sign_detached(sig.signature.data(), nullptr, digest.data(), digest.size(), key.key.data());
  sig.trusted_comment = std::string(trusted_comment);
  // The global signature covers the 64 signature bytes followed by the trusted comment without its
  // prefix, which is the same order write_signature and the verifier use.
  std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), trusted_comment.begin(), trusted_comment.end());
  crypto_sign_detached(sig.global_signature.data(), nullptr, global.data(), global.size(),
                       key.key.data());
  return sig;
}

SignatureFile sign_prehashed(std::span<const std::uint8_t> bytes, const SecretKey& key,
                             std::string_view trusted_comment) {
  // Signing the full 64-byte output keeps this digest the same size as sign_digest's array.
  static_assert(crypto_generichash_BYTES_MAX == 64);
  if (sodium_init() < 0) std::abort();
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest;
  // Hashes the whole buffer at once; callers that get the bytes in pieces use sign_digest instead.
  crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
  return sign_digest(digest, key, trusted_comment);
}

}  // namespace qm::signature
