// quillmere-tool verify: checks a file's minisign signature exactly as the shell checks an
// update installer, and prints the shell's text when it fails.
#include <ostream>
#include <string>

#include "signature/verify.hpp"
#include "tool/command.hpp"
#include "tool/file_signature.hpp"
#include "tool/key_files.hpp"
#include "web/base64.hpp"

namespace qm::tool {

extern const Command verify_command;

namespace {

int run(const Arguments& args, std::ostream& out, std::ostream& err) {
  const std::string file(args.operands[0]);
  const std::string pub(*args.value("--public-key"));
  const std::string sig(args.value("--signature").value_or(file + ".minisig"));

  auto key_text = read_file(pub);
  if (!key_text) return fail(verify_command, err, key_text.error());
  auto sig_text = read_file(sig);
  if (!sig_text) return fail(verify_command, err, sig_text.error());

  // The shell receives both files as base64 text; so does this check. Its refusals are the
  // answer, on stdout.
  auto check =
      signature::read_installer_check(web::encode_base64(*sig_text), web::encode_base64(*key_text));
  if (!check) {
    out << check.error() << '\n';
    return exit_failure;
  }
  if (check->sig.key_id != check->key.key_id)
    fail(verify_command, err, key_id_mismatch(sig, check->sig, check->key));
  auto checked = check_file_signature(file, check->sig, check->key);
  if (!checked) {
    if (checked.error().unreadable) return fail(verify_command, err, checked.error().text);
    out << checked.error().text << '\n';
    return exit_failure;
  }
  out << "Signature and comment signature verified\n";
  return exit_ok;
}

constexpr std::string_view operands[] = {"<file>"};
constexpr OptionRule options[] = {{"--public-key", "<file>", true}, {"--signature", "<file>"}};

}  // namespace

const Command verify_command{"verify", operands, options,
                             "Check a file's minisign signature as the shell checks installers.",
                             run};

}  // namespace qm::tool
