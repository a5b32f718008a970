// quillmere-tool manifest make, through the real binary and with the real minisign: what it
// writes is read back by `manifest check` (the update check's own reading), and it embeds no
// signature the shell would refuse.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run.hpp"

namespace {

using qm::tool::testing::Outcome;
using qm::tool::testing::run;
using qm::tool::testing::run_tool;

// The key directory comes from the QM_TEST_KEYS macro; the tests read test-update.key and
// test-update.pub inside it.
const std::string kKeys = QM_TEST_KEYS;

class ToolManifestMake : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_dir_make_tmp replaces XXXXXX, so each test gets a fresh directory. The ASSERT ends SetUp
    // when none can be made, and the GLib-owned name is copied into dir_ before g_free releases
    // it.
    gchar* made = g_dir_make_tmp("qm-tool-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    dir_ = made;
    g_free(made);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A small stand-in for a package, signed by minisign with the given secret key; its first
  // bytes are a Debian package's unless head names others.
  std::string signed_installer(const std::string& name, const std::string& secret_key,
                               std::vector<std::string> minisign_options = {},
                               const std::string& head = "!<arch>\ndebian-binary   ") {
    const std::string path = dir_ + "/" + name;
    // The file holds head followed by the name, so two installers with the same head still differ
    // in their bytes.
    std::ofstream(path, std::ios::binary) << head << name;
    // minisign -S writes the signature beside the file as path + ".minisig", which callers build
    // on; extra options go after -m, as the first test's -l does.
    std::vector<std::string> argv{"minisign", "-S", "-s", secret_key, "-m", path};
    argv.insert(argv.end(), minisign_options.begin(), minisign_options.end());
    // EXPECT rather than ASSERT, because this helper returns a value; a failed signing is recorded
    // and the path is still returned.
    EXPECT_EQ(run(argv).status, 0) << name;
    return path;
  }

  Outcome make(const std::string& platform, std::vector<std::string> more = {}) {
    // Each call uses version v0.1.8, notes "Fixes." and one --platform value; more carries further
    // arguments such as --public-key.
    std::vector<std::string> args{"manifest", "make",   "--version",  "v0.1.8",
                                  "--notes",  "Fixes.", "--platform", platform};
    args.insert(args.end(), more.begin(), more.end());
    return run_tool(args);
  }

  std::string dir_;
};

TEST_F(ToolManifestMake, WritesAManifestTheCheckAccepts) {
  const std::string deb = signed_installer("p.deb", kKeys + "/test-update.key");
  const std::string exe = signed_installer("q.exe", kKeys + "/test-update.key", {"-l"}, "MZ");
  const Outcome made =
      run_tool({"manifest", "make", "--version", "v0.1.8", "--notes", "Fixes.", "--date",
                "2024-05-01T08:00:00+08:00", "--platform",
                "linux-x86_64-deb=http://127.0.0.1:8/u?a=b," + deb + ".minisig", "--platform",
                "windows-x86_64=https://h/x.exe," + exe + ".minisig"});
  ASSERT_EQ(made.status, 0) << made.err;
  std::ofstream(dir_ + "/m.json") << made.out;
  const auto manifest = nlohmann::json::parse(made.out);
  EXPECT_EQ(manifest["platforms"]["linux-x86_64-deb"]["url"], "http://127.0.0.1:8/u?a=b");

  // manifest check prints a record that drops the leading v (v0.1.8 becomes 0.1.8), keeps the date
  // with its +08:00 offset as given, and gives the notes as body.
  const Outcome checked = run_tool({"manifest", "check", dir_ + "/m.json"});
  ASSERT_EQ(checked.status, 0) << checked.out;
  const auto record = nlohmann::json::parse(checked.out);
  EXPECT_EQ(record["version"], "0.1.8");
  EXPECT_EQ(record["date"], "2024-05-01T08:00:00+08:00");
  EXPECT_EQ(record["body"], "Fixes.");
}

// Each case is appended to "manifest make" and must exit 2 with nothing on stdout; the first
// stderr line is the prefix plus the case's text. The signature is made once, so only the
// command-line fault varies.
TEST_F(ToolManifestMake, RefusesWhatTheCheckWouldRefuse) {
  const std::string sig = signed_installer("p.deb", kKeys + "/test-update.key") + ".minisig";
  const std::string platform = "linux-x86_64=https://h/x," + sig;
  struct Case {
    std::vector<std::string> args;
    std::string error;  // the first line of stderr
  };
  const Case cases[] = {
      {{"--version", "01.2.3", "--notes", "n", "--platform", platform},
       "--version: invalid leading zero in major version number"},
      {{"--version", "1.2.3", "--notes", "n", "--date", "2024-13-01", "--platform", platform},
       "--date: a character literal was not valid"},
      {{"--version", "1.2.3", "--notes", "n", "--platform", "linux-x86_64=relative," + sig},
       "--platform linux-x86_64: relative URL without a base"},
      {{"--version", "1.2.3", "--notes", "n", "--platform", "nourl"},
       "--platform expects <key>=<url>,<installer>.minisig"},
      {{"--version", "1.2.3", "--notes", "n"}, "--platform is required"},
      {{"--version", "1.2.3", "--notes", "n", "--platform", "mac-arm64=https://h/x," + sig},
       "unknown platform key \"mac-arm64\"; the known keys are linux-x86_64-deb, linux-x86_64, "
       "windows-x86_64-nsis, windows-x86_64"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"manifest", "make"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = run_tool(args);
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "quillmere-tool manifest make: " + c.error);
    EXPECT_EQ(o.out, "") << c.error;
    EXPECT_EQ(o.status, 2) << c.error;
  }
}

// The Windows shell tells the installer's kind from its first bytes and refuses what it cannot
// run; the key's suffix names the kind the shell built for it expects.
TEST_F(ToolManifestMake, WindowsEntriesAreInstallersTheWindowsShellRuns) {
  const std::string key = kKeys + "/test-update.key";
  // Built with an explicit length so that exactly these eight bytes become the head.
  const std::string msi_head("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  struct Case {
    std::string platform_key;
    std::string head;
    std::string error;  // after "<installer>"; empty when the manifest is written
  };
  const Case cases[] = {
      {"windows-x86_64-nsis", "MZ", ""},
      {"windows-x86_64-nsis", "PK\x03\x04", ""},
      {"windows-x86_64", msi_head, ""},
      {"linux-x86_64-deb", "MZ", ""},  // not the Windows shell's to run
      {"windows-x86_64-nsis", msi_head, " is an MSI package, not what windows-x86_64-nsis offers"},
      {"windows-x86_64-nsis", "!<arch>\ndebian-binary   ",
       ": not an installer the Windows shell runs (a Debian package)"},
      {"windows-x86_64", "text",
       ": not an installer the Windows shell runs (invalid updater binary format)"},
  };
  // n names the installers i0, i1, … so each case signs a file of its own.
  int n = 0;
  for (const Case& c : cases) {
    const std::string installer = signed_installer("i" + std::to_string(n++), key, {}, c.head);
    const Outcome o = make(c.platform_key + "=https://h/x," + installer + ".minisig");
    if (c.error.empty()) {
      EXPECT_EQ(o.status, 0) << c.platform_key << ": " << o.err;
      continue;
    }
    // A rejected installer exits 1, not the 2 of command-line faults, and stderr is exactly one
    // line: the prefix, the installer's path, the case's text and a newline.
    EXPECT_EQ(o.status, 1) << c.error;
    EXPECT_EQ(o.out, "") << c.error;
    EXPECT_EQ(o.err, "quillmere-tool manifest make: " + installer + c.error + "\n");
  }
}

// Each case builds one linux-x86_64-deb entry and varies only the signature file and extra
// arguments. A manifest is written only when the signature verifies over the installer its name
// points to.
TEST_F(ToolManifestMake, EmbedsOnlySignaturesThatVerifyOverTheirInstaller) {
  const std::string shell_key = kKeys + "/test-update.key";  // the test build's update key
  // -G makes a second key pair in the test directory, and -W leaves its secret key without a
  // password, so signing with it needs no input.
  ASSERT_EQ(
      run({"minisign", "-G", "-W", "-p", dir_ + "/other.pub", "-s", dir_ + "/other.key"}).status,
      0);
  const std::string good = signed_installer("good.deb", shell_key);
  const std::string other = signed_installer("other.deb", dir_ + "/other.key");
  const std::string changed = signed_installer("changed.deb", shell_key);
  // changed is signed first and then has a byte appended, so its signature no longer verifies over
  // its contents.
  std::ofstream(changed, std::ios::app) << "x";
  // good.sig holds a valid signature under a name that does not end in .minisig.
  std::filesystem::copy_file(good + ".minisig", dir_ + "/good.sig");

  // minisign's own words for the wrong key, which the tool gives on one line.
  const Outcome minisign = run({"minisign", "-V", "-p", kKeys + "/test-update.pub", "-m", other});
  ASSERT_NE(minisign.status, 0);
  // Trailing newlines are cut. The ASSERT requires a newline to remain inside the text, and only
  // the first one becomes a space, which gives the one-line form the tool prints.
  std::string wrong_key = minisign.err.substr(0, minisign.err.find_last_not_of('\n') + 1);
  ASSERT_NE(wrong_key.find('\n'), std::string::npos) << wrong_key;
  wrong_key[wrong_key.find('\n')] = ' ';

  struct Case {
    std::string signature;
    std::vector<std::string> more;
    std::string error;  // all of stderr after the prefix; empty when the manifest is written
    // In the table, 1 covers a malformed, misnamed, foreign-key or non-matching signature, and 2
    // covers an unreadable file or a public key that is not a key.
    int status;
  };
  const Case cases[] = {
      {good + ".minisig", {}, "", 0},
      {other + ".minisig", {"--public-key", dir_ + "/other.pub"}, "", 0},
      {good, {}, good + ": not a minisign signature: Invalid encoding in minisign data", 1},
      {other + ".minisig", {}, wrong_key, 1},
      {changed + ".minisig",
       {},
       changed + ".minisig does not verify over " + changed + ": The signature verification failed",
       1},
      {dir_ + "/good.sig",
       {},
       dir_ + "/good.sig: expected the name of the installer it signs and .minisig",
       1},
      {good + ".minisig",
       {"--public-key", good},
       good + ": not a minisign public key: Invalid encoding in minisign data",
       2},
      {dir_ + "/none.deb.minisig",
       {},
       "cannot read " + dir_ + "/none.deb.minisig: No such file or directory",
       2},
  };
  for (const Case& c : cases) {
    // Without --public-key the check uses the test build's update key, so other.deb.minisig passes
    // only when other.pub is given.
    const Outcome o = make("linux-x86_64-deb=https://h/x.deb," + c.signature, c.more);
    EXPECT_EQ(o.status, c.status) << c.signature << "\n" << o.err;
    if (c.status == 0) {
      EXPECT_TRUE(o.out.starts_with("{")) << c.signature;
    } else {
      EXPECT_EQ(o.err, "quillmere-tool manifest make: " + c.error + "\n");
      EXPECT_EQ(o.out, "") << c.signature;
    }
  }
}

}  // namespace
