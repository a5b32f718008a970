// The download step against real servers on loopback: which progress it reports, with which
// texts a download fails, and that nothing is kept after a failure.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <variant>

#include "signature/keys.hpp"
#include "support/loopback.hpp"
#include "update/download.hpp"
#include "web/base64.hpp"

namespace qm::update {
namespace {

using nlohmann::json;
using test::LoopbackServer;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, because
// inserting the buffer of a failed stream adds nothing.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// An installer signed by the minisign program with the committed test-only key.
struct SignedInstaller {
  // Holds installer.bin and the installer.bin.minisig that minisign writes next to it.
  test::TempDir dir;
  std::string bytes;
  std::string signature;  // base64 of the .minisig file, as a manifest carries it
  std::string pubkey;     // base64 of the .pub file, as the configuration carries it
  SignedInstaller() {
    // Builds 300000 bytes from a fixed formula, so every test signs, serves and compares the same
    // content; the modulus keeps each byte in 0..250.
    for (std::uint64_t i = 0; i < 300000; ++i) bytes += static_cast<char>((i * 7919) % 251);
    std::ofstream(dir.path() + "/installer.bin", std::ios::binary) << bytes;
    const std::string keys = std::string(QM_DATA_DIR) + "/../keys/test-update";
    // minisign -S signs with the secret key and writes installer.bin.minisig beside the input; its
    // output is discarded, so only the exit status shows a failure.
    std::string cmd =
        "minisign -S -s " + keys + ".key -m " + dir.path() + "/installer.bin >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    // The whole .minisig file is encoded, not just the signature line, since that is what the
    // download receives as PendingUpdate::signature.
    signature = web::encode_base64(slurp(dir.path() + "/installer.bin.minisig"));
    pubkey = web::encode_base64(slurp(keys + ".pub"));
  }
  std::string file() const { return dir.path() + "/installer.bin"; }
};

// Built on the first call only, since a function-local static is initialized once, so minisign
// runs once per test process; the object is on the heap and never deleted, so no destructor runs
// at exit.
const SignedInstaller& installer() {
  static const SignedInstaller* s = new SignedInstaller;
  return *s;
}

// What the download reported, as "Started(300000) Progress+ Finished" with the chunk sizes summed.
struct Events {
  std::string text;
  std::uint64_t chunk_total = 0;
  // Called once per DownloadEvent; any alternative other than a chunk or a start is written as
  // "Finished".
  void operator()(const DownloadEvent& e) {
    if (const auto* chunk = std::get_if<DownloadChunk>(&e)) {
      // Consecutive chunks collapse into one "Progress+", so the text does not depend on how the
      // transport split the body: three chunks of 100000 bytes give "Started(300000) Progress+
      // Finished" with chunk_total 300000.
      if (!text.ends_with("Progress+")) add("Progress+");
      chunk_total += chunk->length;
    } else if (const auto* started = std::get_if<DownloadStarted>(&e)) {
      const auto& length = started->content_length;
      // An absent length, as with a chunked reply, is written "Started(null)".
      add("Started(" + (length ? std::to_string(*length) : "null") + ")");
    } else {
      add("Finished");
    }
  }
  // Words are joined by single spaces, with no space before the first.
  void add(const std::string& word) { text += (text.empty() ? "" : " ") + word; }
};

// Sets the test public key, the target URL and one header as the update check would leave them;
// value() throws if the URL does not parse.
PendingUpdate pending(const std::string& url, const std::string& signature) {
  PendingUpdate u;
  u.settings.pubkey = installer().pubkey;
  u.download_url = web::parse_url(url).value();
  u.signature = signature;
  // HeadersOfTheCallReplaceTheChecks expects this header to be sent only when the call gives no
  // headers of its own.
  u.headers = {{"x-from-check", "1"}};
  return u;
}

// What a download leaves in its folder: names, and descriptors of this process still open on a
// file there (a file with no name shows as "<folder>/#N (deleted)").
std::vector<std::string> leftovers(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  // The error_code form leaves the loop empty when the folder does not exist, so a folder never
  // created counts as no leftovers.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    found.push_back(entry.path().filename().string());
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    // Each entry of /proc/self/fd is a link to what the descriptor has open; a failed read sets ec
    // and the entry is skipped.
    const auto target = std::filesystem::read_symlink(fd.path(), ec).string();
    // The trailing "/" keeps a sibling folder whose name only begins with the same text from
    // matching.
    if (!ec && target.starts_with(folder.string() + "/")) found.push_back("open " + target);
  }
  return found;
}

struct Outcome {
  std::string result;  // "ok <size>" or the error text
  std::string events;
  std::uint64_t progress_total = 0;
};

// Downloads into <dir>/cache/app, which the download makes, and checks that a failure leaves
// nothing there.
Outcome run(const PendingUpdate& u, DownloadOptions r = {}, std::uint64_t max_size = 0,
            std::filesystem::path folder = {}) {
  test::TempDir dir;
  // The folder two levels below a fresh temp dir does not exist yet, so the download has to create
  // both levels.
  if (folder.empty()) folder = std::filesystem::path(dir.path()) / "cache" / "app";
  Events events;
  // The test authority makes the loopback TLS servers trusted; the env lookup answers nothing for
  // every name, so proxy variables of the process cannot route these downloads.
  DownloadEnvironment env{.extra_ca_file = test::test_certificates().ca_file(),
                          .env = [](std::string_view) { return std::optional<std::string>{}; },
                          .folder = folder};
  // Zero keeps the size limit the environment has by default.
  if (max_size != 0) env.max_size = max_size;
  // std::ref makes the download report into this Events, not into a copy, so the text is readable
  // afterwards.
  auto file = download_installer(u, r, env, std::ref(events));
  Outcome o;
  o.result = file ? "ok " + std::to_string(file->size()) : file.error();
  o.events = events.text;
  o.progress_total = events.chunk_total;
  if (file) {
    auto mapped = file->map();
    EXPECT_TRUE(mapped);
    EXPECT_EQ(std::string(mapped->bytes().begin(), mapped->bytes().end()), installer().bytes);
    // The folder the download created must be exactly owner read, write and search (0700), with no
    // group or other bits.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // This has to come before leftovers(); while the file is open its descriptor would show as
    // "open <folder>/#N (deleted)".
    file = std::unexpected(std::string());  // closing the file is all it takes to remove it
  }
  // Applies to success and failure alike, so every case below also checks that nothing stays
  // behind.
  EXPECT_EQ(leftovers(folder), std::vector<std::string>{}) << o.result;
  return o;
}

TEST(Download, EventsAndTextsOfEachServerBehaviour) {
  const std::string file = installer().file();
  LoopbackServer server(
      json{{"/ok", {{"body_file", file}}},
           {"/chunked", {{"body_file", file}, {"chunked", true}}},
           {"/reset", {{"body_file", file}, {"reset_after", 100000}}},
           {"/short", {{"body_file", file}, {"short", true}}},
           {"/stall", {{"body_file", file}, {"stall_after", 100000}}},
           {"/empty", {{"body", ""}}},
           {"/longer",
            {{"body_file", file}, {"chunked", true}, {"headers", {{"Content-Length", "100000"}}}}},
           {"/huge",
            {{"body", "x"}, {"chunked", true}, {"headers", {{"Content-Length", "4294967297"}}}}},
           {"/missing", {{"status", 404}, {"body", "gone"}}},
           {"/odd", {{"status", 599}, {"body", "?"}}}},
      "server");
  const std::string sig = installer().signature;
  const std::string size = std::to_string(installer().bytes.size());
  // Kind body with an empty detail gives the fixed text with no explanation appended, which is
  // what a body failure must show.
  auto body_error = [&](const std::string& path) {
    return net::HttpError{net::HttpErrorKind::body, server.url(path), ""}.message();
  };
  struct Case {
    std::string path;
    std::optional<std::chrono::milliseconds> timeout;
    std::string result, events;
  };
  // /short declares 100 bytes more than it sends, hence Started(300100); /empty sends no Started
  // and fails only at the signature; /huge declares 4294967297, one byte over 4 GiB (4294967296),
  // and is refused before any event; failing statuses report nothing at all.
  const Case cases[] = {
      {"/ok", {}, "ok " + size, "Started(" + size + ") Progress+ Finished"},
      {"/chunked", {}, "ok " + size, "Started(null) Progress+ Finished"},
      {"/reset", {}, body_error("/reset"), "Started(" + size + ") Progress+"},
      {"/short",
       {},
       body_error("/short"),
       "Started(" + std::to_string(installer().bytes.size() + 100) + ") Progress+"},
      {"/stall", std::chrono::milliseconds(1500), body_error("/stall"),
       "Started(" + size + ") Progress+"},
      {"/empty", {}, "The signature verification failed", "Finished"},
      {"/longer",
       {},
       "the server sent more than the 100000 bytes it declared for url (" + server.url("/longer") +
           ")",
       "Started(100000) Progress+"},
      {"/huge",
       {},
       "the installer is larger than 4 GiB, the most an update may be, for url (" +
           server.url("/huge") + ")",
       ""},
      {"/missing", {}, "`Download request failed with status: 404 Not Found`", ""},
      {"/odd", {}, "`Download request failed with status: 599 <unknown status code>`", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    DownloadOptions r;
    // Only the stalling case sets a timeout, 1500 ms, so it ends as a body error after the first
    // 100000 bytes.
    r.timeout = c.timeout;
    auto o = run(pending(server.url(c.path), sig), r);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.events, c.events);
    // The summed chunk lengths must equal the installer size only when the download succeeded.
    if (c.result.starts_with("ok")) {
      EXPECT_EQ(std::to_string(o.progress_total), size);
    }
  }
}

TEST(Download, HeadersOfTheCallReplaceTheChecks) {
  LoopbackServer server(json{{"/ok", {{"body_file", installer().file()}}}}, "server");
  auto u = pending(server.url("/ok"), installer().signature);
  // Without headers in the call, the check's header is sent along with accept
  // application/octet-stream.
  EXPECT_EQ(run(u).result, "ok " + std::to_string(installer().bytes.size()));
  DownloadOptions r;
  // The repeated name x-mine must reach the server as one header with both values joined, "a, b".
  r.headers = net::Headers{{"accept", "application/x-test"}, {"x-mine", "a"}, {"x-mine", "b"}};
  EXPECT_TRUE(run(u, r).result.starts_with("ok"));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["headers"]["x-from-check"], "1");
  EXPECT_EQ(seen[0]["headers"]["accept"], "application/octet-stream");
  // Headers given in the call replace the check's headers as a whole; x-from-check is not merged
  // in.
  EXPECT_FALSE(seen[1]["headers"].contains("x-from-check"));
  EXPECT_EQ(seen[1]["headers"]["accept"], "application/x-test");
  EXPECT_EQ(seen[1]["headers"]["x-mine"], "a, b");
}

TEST(Download, ASignatureByAnotherKeyIsRefused) {
  LoopbackServer server(json{{"/ok", {{"body_file", installer().file()}}}}, "server");
  auto u = pending(server.url("/ok"), installer().signature);
  // A freshly generated key replaces the test key, so the signature no longer matches it.
  u.settings.pubkey =
      web::encode_base64(signature::write_public_key(signature::generate_key_pair().public_key));
  auto o = run(u);
  EXPECT_EQ(o.result, "The signature was created with a different key than the one provided");
  // The whole body arrives and Finished is reported before the key is compared, so the refusal
  // comes after the transfer.
  EXPECT_EQ(o.events,
            "Started(" + std::to_string(installer().bytes.size()) + ") Progress+ Finished");
}

// A server that never stops sending is cut off at the size limit (4 GiB in the shell; here
// smaller, as the test build allows).
TEST(Download, AnEndlessBodyStopsAtTheSizeLimit) {
  // 3000000 bytes sent chunked, so no length is declared in advance and only the running total can
  // hit the limit.
  LoopbackServer server(json{{"/endless", {{"body", "x"}, {"repeat", 3000000}, {"chunked", true}}}},
                        "server");
  auto o = run(pending(server.url("/endless"), installer().signature), {}, 1000000);
  EXPECT_EQ(o.result,
            "the installer is larger than 1000000 bytes, the most an update may be, "
            "for url (" +
                server.url("/endless") + ")");
  EXPECT_EQ(o.events, "Started(null) Progress+");
  // Chunks past the limit are not reported, so the sum stays at or below 1000000.
  EXPECT_LE(o.progress_total, 1000000u);
}

// A full disk: a 1 MiB tmpfs mounted in a mount namespace of this test's own. Where the system
// refuses that, a file size limit on this process stands in for it (EFBIG instead of ENOSPC).
TEST(Download, AFullDiskEndsTheDownloadAndFreesItsSpace) {
  test::TempDir dir;
  const std::filesystem::path small = std::filesystem::path(dir.path()) / "small";
  std::filesystem::create_directory(small);
  // Each step runs only if the one before succeeded: a mount namespace of this process, /
  // remounted recursively private so the new mount stays in it, then a 1 MiB tmpfs over small.
  const bool mounted = ::unshare(CLONE_NEWNS) == 0 &&
                       ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                       ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") == 0;
  rlimit old_limit{};
  if (!mounted) {
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit limit = old_limit;
    // 1 << 20 is 1048576 bytes, the same 1 MiB as the tmpfs.
    limit.rlim_cur = 1 << 20;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  const auto free_blocks = [&] {
    struct statvfs s {};
    ::statvfs(small.c_str(), &s);
    return s.f_bfree;
  };
  const auto before = free_blocks();
  // Not chunked, so the 3000000-byte length is declared (Started(3000000)) and is three times the
  // space available.
  LoopbackServer server(json{{"/big", {{"body", "x"}, {"repeat", 3000000}}}}, "server");
  auto o = run(pending(server.url("/big"), installer().signature), {}, 0, small / "app");
  const std::string cause =
      mounted ? "No space left on device (os error 28)" : "File too large (os error 27)";
  EXPECT_EQ(o.result, "cannot write the installer to " + (small / "app").string() + ": " + cause);
  EXPECT_EQ(o.events, "Started(3000000) Progress+");
  if (mounted) {
    EXPECT_EQ(free_blocks(), before);  // the file with no name went with its descriptor
    ::umount2(small.c_str(), MNT_DETACH);
  } else {
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
  }
}

}  // namespace
}  // namespace qm::update
