// quillmere-tool verify: checks a file's minisign signature exactly as the shell checks an
// update installer, and prints the shell's text when it fails.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>
#include <semaphore>
#include <string>
#include <thread>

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
// reads it: hashing a whole copy in fresh memory is slower than the hash itself. A second
// thread reads the next piece while this one hashes, so copying out of the page cache adds
// nothing to the hashing time (about 5% of checking a 200 MiB file).
std::expected<std::array<std::uint8_t, 64>, std::string> prehash_file(int fd,
                                                                      const std::string& path) {
  constexpr std::size_t piece_size = 1 << 20;
  struct Piece {
    std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(piece_size);
    ssize_t length = 0;  // 0 at the end, negative on a failed read
    int error = 0;
  };
  std::array<Piece, 2> pieces;
  std::counting_semaphore<2> empty(2);
  std::counting_semaphore<2> filled(0);
  std::jthread reader([&] {
    for (std::size_t i = 0;; i ^= 1) {
      empty.acquire();
      Piece& p = pieces[i];
      do {
        p.length = read(fd, p.bytes.get(), piece_size);
      } while (p.length < 0 && errno == EINTR);
      p.error = p.length < 0 ? errno : 0;
      filled.release();
      if (p.length <= 0) return;
    }
  });
  signature::Prehash hash;
  for (std::size_t i = 0;; i ^= 1) {
    filled.acquire();
    const Piece& p = pieces[i];
    if (p.length < 0) return std::unexpected("cannot read " + path + ": " + std::strerror(p.error));
    if (p.length == 0) break;
    hash.update(std::span(reinterpret_cast<const std::uint8_t*>(p.bytes.get()),
                          static_cast<std::size_t>(p.length)));
    empty.release();
  }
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

  const int data = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (data < 0) return fail(err, "cannot read " + file + ": " + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{data};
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
