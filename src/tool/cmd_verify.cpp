// quillmere-tool verify: checks a file's minisign signature exactly as the shell checks an
// update installer, and prints the shell's text when it fails.
#include <ostream>
#include <string>

#include "signature/verify.hpp"
#include "tool/command.hpp"
#include "tool/file_digest.hpp"
#include "tool/key_files.hpp"
#include "web/base64.hpp"

namespace qm::tool {

extern const Command verify_command;

namespace {

int fail(std::ostream& err, const std::string& text) {
  err << text << '\n';
  return exit_failure;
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
  } else if (check->sig.prehashed()) {
    auto digest = digest_of_file(file);
    if (!digest) return fail(err, digest.error());
    ok = signature::verify_prehashed(*digest, check->sig, check->key);
  } else {
    auto mapped = MappedFile::open(file);  // a legacy signature covers the bytes themselves
    if (!mapped) return fail(err, mapped.error());
    ok = signature::verify_files(mapped->bytes(), check->sig, check->key);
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
