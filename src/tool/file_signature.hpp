#pragma once
// A minisign signature checked over a file on disk as the shell checks an installer, for
// verify and manifest make.
#include <expected>
#include <string>

#include "signature/minisign_files.hpp"

namespace qm::tool {

struct FileCheckFailure {
  bool unreadable = false;  // the file could not be read; otherwise the shell refuses it
  std::string text;         // the read error naming the file, or the shell's own text
};

std::expected<void, FileCheckFailure> check_file_signature(const std::string& path,
                                                           const signature::SignatureFile& sig,
                                                           const signature::PublicKey& key);

// minisign's words for a signature made by another key, on one line.
std::string key_id_mismatch(const std::string& signature_path, const signature::SignatureFile& sig,
                            const signature::PublicKey& key);

}  // namespace qm::tool
