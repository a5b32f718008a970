// quillmere-tool verify: checks a file's minisign signature exactly as the shell checks an
// update installer, and prints the shell's text when it fails.
#include <ostream>
#include <string>

#include "signature/verify.hpp"
#include "tool/command.hpp"
#include "tool/key_files.hpp"
#include "web/base64.hpp"

namespace qm::tool {

extern const Command verify_command;

namespace {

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

  auto data = read_file(file);
  auto key_text = read_file(pub);
  auto sig_text = read_file(sig);
  for (const auto* r : {&data, &key_text, &sig_text}) {
    if (!*r) {
      err << r->error() << '\n';
      return exit_failure;
    }
  }
  // The shell receives both files as base64 text; so does this check.
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(data->data()), data->size());
  auto ok = signature::verify_installer_signature(bytes, web::encode_base64(*sig_text),
                                                  web::encode_base64(*key_text));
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
