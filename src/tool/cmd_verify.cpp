// quillmere-tool verify: checks a file's minisign signature exactly as the shell checks an
// update installer, and prints the shell's text when it fails.
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "signature/verify.hpp"
#include "tool/command.hpp"
#include "tool/key_files.hpp"
#include "web/base64.hpp"

namespace qm::tool {

extern const Command verify_command;

namespace {

int fail(std::ostream& err, const std::string& text) {
  err << text << '\n';
  return exit_failure;
}

// A prehashed signature covers the file's digest, so the file is read in pieces, as minisign
// reads it: hashing a whole copy in fresh memory is slower than the hash itself.
std::expected<std::array<std::uint8_t, 64>, std::string> prehash_file(std::ifstream& in,
                                                                      const std::string& path) {
  signature::Prehash hash;
  // Left unfilled: zeroing 1 MiB first took longer than checking a small file.
  constexpr std::size_t piece_size = 1 << 20;
  const auto piece = std::make_unique_for_overwrite<char[]>(piece_size);
  while (in) {
    in.read(piece.get(), static_cast<std::streamsize>(piece_size));
    hash.update(std::span(reinterpret_cast<const std::uint8_t*>(piece.get()),
                          static_cast<std::size_t>(in.gcount())));
  }
  if (in.bad()) return std::unexpected("cannot read " + path + ": " + std::strerror(errno));
  return hash.finish();
}

int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  std::string file, pub, sig;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--public-key" && i + 1 < args.size()) {
      pub = std::string(args[++i]);
    } else if (args[i] == "--signature" && i + 1 < args.size()) {
      sig = std::string(args[++i]);
    } else if (file.empty() && !args[i].starts_with("--")) {
      file = std::string(args[i]);
    } else {
      return usage_error(verify_command, err, "unexpected argument " + std::string(args[i]));
    }
  }
  if (file.empty() || pub.empty())
    return usage_error(verify_command, err, "a file and a public key are needed");
  if (sig.empty()) sig = file + ".minisig";

  std::ifstream data(file, std::ios::binary);
  if (!data) return fail(err, "cannot read " + file + ": " + std::strerror(errno));
  auto key_text = read_file(pub);
  if (!key_text) return fail(err, key_text.error());
  auto sig_text = read_file(sig);
  if (!sig_text) return fail(err, sig_text.error());

  // The shell receives both files as base64 text; so does this check.
  auto check =
      signature::read_installer_check(web::encode_base64(*sig_text), web::encode_base64(*key_text));
  std::expected<void, std::string> ok;
  if (!check) {
    ok = std::unexpected(check.error());
  } else if (check->prehashed()) {
    auto digest = prehash_file(data, file);
    if (!digest) return fail(err, digest.error());
    ok = signature::verify_prehashed(*digest, check->sig, check->key);
  } else {
    auto bytes = read_file(file);  // a legacy signature covers the bytes themselves
    if (!bytes) return fail(err, bytes.error());
    ok = signature::verify_files(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), check->sig,
        check->key);
  }
  if (!ok) {
    out << ok.error() << '\n';
    return exit_failure;
  }
  out << "Signature and comment signature verified\n";
  return exit_ok;
}

}  // namespace

const Command verify_command{"verify", "<file> --public-key <file> [--signature <file>]",
                             "checks a file's minisign signature as the shell checks installers",
                             run};

}  // namespace qm::tool
