// quillmere-tool sign: a prehashed minisign signature of an update installer, <file>.minisig.
#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "signature/keys.hpp"
#include "tool/command.hpp"
#include "tool/file_digest.hpp"
#include "tool/key_files.hpp"

namespace qm::tool {

// Declared ahead so run can name it through fail_with.
extern const Command sign_command;

namespace {

// Success prints nothing; every failure goes to err through fail, with exit_failure.
int run(const Arguments& args, std::ostream&, std::ostream& err) {
  const std::string file(args.operands[0]);
  const std::string sec(*args.value("--secret-key"));
  const auto comment = args.value("--trusted-comment");

  auto fail_with = [&](const std::string& text) { return fail(sign_command, err, text); };
  auto key_text = read_file(sec);
  if (!key_text) return fail_with(key_text.error());
  // Asks whether the key is sealed before prompting, so an unencrypted key never asks for a
  // password.
  auto encrypted = signature::secret_key_is_encrypted(*key_text);
  if (!encrypted) return fail_with(sec + ": " + encrypted.error());
  std::optional<std::string> password;
  if (*encrypted) {
    auto p = read_password("Password: ");
    if (!p) return fail_with(p.error());
    password = *p;
  }
  auto key = signature::read_secret_key(*key_text, password);
  if (!key) return fail_with(sec + ": " + key.error());
  auto digest = digest_of_file(file);  // in pieces: installers run to hundreds of MiB
  if (!digest) return fail_with(digest.error());

  // Keeps the part after the last slash; with no slash, rfind gives npos, which plus one wraps to
  // 0, so "dist/app.exe" and "app.exe" both give "app.exe".
  std::string name = file.substr(file.rfind('/') + 1);
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  // A given --trusted-comment replaces the whole default, which is "timestamp:<seconds since the
  // epoch>", a tab, "file:<name>", a tab and "hashed".
  std::string trusted = comment
                            ? std::string(*comment)
                            : "timestamp:" + std::to_string(now) + "\tfile:" + name + "\thashed";
  auto sig = signature::sign_digest(*digest, *key, trusted);
  auto written = write_file_atomically(
      file + ".minisig", signature::write_signature(sig, "signature from minisign secret key"),
      false);
  if (!written) return fail_with(written.error());
  return exit_ok;
}

constexpr std::string_view operands[] = {"<file>"};
constexpr OptionRule options[] = {{"--secret-key", "<file>", true},
                                  {"--trusted-comment", "<text>"}};

}  // namespace

const Command sign_command{"sign", operands, options,
                           "Sign a file (prehashed) into <file>.minisig.", run};

}  // namespace qm::tool
