#include "tool/file_signature.hpp"

#include "signature/verify.hpp"
#include "tool/file_digest.hpp"

namespace qm::tool {

std::expected<void, FileCheckFailure> check_file_signature(const std::string& path,
                                                           const signature::SignatureFile& sig,
                                                           const signature::PublicKey& key) {
  std::expected<void, std::string> checked;
  if (sig.prehashed()) {
    auto digest = digest_of_file(path);  // in pieces: installers run to hundreds of MiB
    if (!digest) return std::unexpected(FileCheckFailure{true, digest.error()});
    checked = signature::verify_prehashed(*digest, sig, key);
  } else {
    auto mapped = MappedFile::open(path);  // a legacy signature covers the bytes themselves
    if (!mapped) return std::unexpected(FileCheckFailure{true, mapped.error()});
    checked = signature::verify_files(mapped->bytes(), sig, key);
  }
  if (!checked) return std::unexpected(FileCheckFailure{false, checked.error()});
  return {};
}

namespace {

// minisign writes a key id here as a plain hexadecimal number: no leading zeros.
std::string key_id_number(const signature::KeyId& id) {
  std::string hex = signature::key_id_hex(id);
  const auto first = hex.find_first_not_of('0');
  return first == std::string::npos ? "0" : hex.substr(first);
}

}  // namespace

std::string key_id_mismatch(const std::string& signature_path, const signature::SignatureFile& sig,
                            const signature::PublicKey& key) {
  return "Signature key id in " + signature_path + " is " + key_id_number(sig.key_id) +
         " but the key id in the public key is " + key_id_number(key.key_id);
}

}  // namespace qm::tool
