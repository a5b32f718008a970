// quillmere-tool keygen: a minisign key pair for signing update installers.
#include <optional>
#include <ostream>
#include <string>

#include "signature/keys.hpp"
#include "tool/command.hpp"
#include "tool/key_files.hpp"

namespace qm::tool {

// Declared ahead so run can name it in fail; extern also gives this namespace-scope const object
// external linkage.
extern const Command keygen_command;

namespace {

int run(const Arguments& args, std::ostream& out, std::ostream& err) {
  const std::string pub(*args.value("--public-key"));
  const std::string sec(*args.value("--secret-key"));

  std::optional<std::string> password;
  // With --unencrypted nothing is asked for and write_secret_key gets nullopt.
  if (!args.has("--unencrypted")) {
    auto chosen = read_new_password();
    if (!chosen) return fail(keygen_command, err, chosen.error());
    password = *chosen;
  }
  auto kp = signature::generate_key_pair();
  // The secret key is written first, exclusively and with mode 0600, so a failure there returns
  // before any public key file is written.
  if (auto r = write_file_atomically(sec, signature::write_secret_key(kp.secret_key, password),
                                     /*exclusive=*/true, 0600);
      !r) {
    return fail(keygen_command, err, r.error());
  }
  if (auto r = write_file_atomically(pub, signature::write_public_key(kp.public_key), false); !r)
    return fail(keygen_command, err, r.error());
  out << "key id " << signature::key_id_hex(kp.public_key.key_id) << '\n';
  return exit_ok;
}

// Both key paths are required, so the value() lookups that run dereferences find a value once main
// has checked the line against this table.
constexpr OptionRule options[] = {
    {"--public-key", "<file>", true}, {"--secret-key", "<file>", true}, {"--unencrypted", ""}};

}  // namespace

const Command keygen_command{
    "keygen",
    {},
    options,
    "Make a minisign key pair (the secret key sealed with a password unless --unencrypted).",
    run};

}  // namespace qm::tool
