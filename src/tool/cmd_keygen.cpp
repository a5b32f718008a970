// quillmere-tool keygen: a minisign key pair for signing update installers.
#include <optional>
#include <ostream>
#include <string>

#include "signature/keys.hpp"
#include "tool/command.hpp"
#include "tool/key_files.hpp"

namespace qm::tool {

extern const Command keygen_command;

namespace {

int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  std::string pub, sec;
  bool unencrypted = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--unencrypted") {
      unencrypted = true;
    } else if (args[i] == "--public-key" && i + 1 < args.size()) {
      pub = std::string(args[++i]);
    } else if (args[i] == "--secret-key" && i + 1 < args.size()) {
      sec = std::string(args[++i]);
    } else {
      return usage_error(keygen_command, err, "unexpected argument " + std::string(args[i]));
    }
  }
  if (pub.empty() || sec.empty())
    return usage_error(keygen_command, err, "both key files are needed");

  std::optional<std::string> password;
  if (!unencrypted) {
    auto chosen = read_new_password();
    if (!chosen) {
      err << chosen.error() << '\n';
      return exit_failure;
    }
    password = *chosen;
  }
  auto kp = signature::generate_key_pair();
  if (auto r = write_file_atomically(sec, signature::write_secret_key(kp.secret_key, password),
                                     /*exclusive=*/true, 0600);
      !r) {
    err << r.error() << '\n';
    return exit_failure;
  }
  if (auto r = write_file_atomically(pub, signature::write_public_key(kp.public_key), false); !r) {
    err << r.error() << '\n';
    return exit_failure;
  }
  out << "key id " << signature::key_id_hex(kp.public_key.key_id) << '\n';
  return exit_ok;
}

}  // namespace

const Command keygen_command{
    "keygen", "--public-key <file> --secret-key <file> [--unencrypted]",
    "makes a minisign key pair (the secret key sealed with a password unless --unencrypted)", run};

}  // namespace qm::tool
