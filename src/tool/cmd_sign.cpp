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

extern const Command sign_command;

namespace {

int run(std::span<const std::string_view> args, std::ostream&, std::ostream& err) {
  std::string file, sec;
  std::optional<std::string> comment;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--secret-key" && i + 1 < args.size()) {
      sec = std::string(args[++i]);
    } else if (args[i] == "--trusted-comment" && i + 1 < args.size()) {
      comment = std::string(args[++i]);
    } else if (file.empty() && !args[i].starts_with("--")) {
      file = std::string(args[i]);
    } else {
      return usage_error(sign_command, err, "unexpected argument " + std::string(args[i]));
    }
  }
  if (file.empty() || sec.empty())
    return usage_error(sign_command, err, "a file and a secret key are needed");

  auto fail = [&](const std::string& text) {
    err << text << '\n';
    return exit_failure;
  };
  auto key_text = read_file(sec);
  if (!key_text) return fail(key_text.error());
  auto encrypted = signature::secret_key_is_encrypted(*key_text);
  if (!encrypted) return fail(encrypted.error());
  std::optional<std::string> password;
  if (*encrypted) {
    auto p = read_password("Password: ");
    if (!p) return fail(p.error());
    password = *p;
  }
  auto key = signature::read_secret_key(*key_text, password);
  if (!key) return fail(key.error());
  auto digest = digest_of_file(file);  // in pieces: installers run to hundreds of MiB
  if (!digest) return fail(digest.error());

  std::string name = file.substr(file.rfind('/') + 1);
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  std::string trusted =
      comment.value_or("timestamp:" + std::to_string(now) + "\tfile:" + name + "\thashed");
  auto sig = signature::sign_digest(*digest, *key, trusted);
  auto written = write_file_atomically(
      file + ".minisig", signature::write_signature(sig, "signature from minisign secret key"),
      false);
  if (!written) return fail(written.error());
  return exit_ok;
}

}  // namespace

const Command sign_command{"sign", "<file> --secret-key <file> [--trusted-comment <text>]",
                           "signs a file (prehashed) into <file>.minisig", run};

}  // namespace qm::tool
