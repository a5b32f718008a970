// quillmere-tool manifest make, through the real binary: what it writes is read back by
// `manifest check` (the update check's own reading) and its signature verifies with minisign.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "temp_folder.hpp"

namespace {

// Holds stdout and the exit code, with -1 when popen fails or the shell did not exit normally.
struct Outcome {
  std::string out;
  int status = -1;
};

// Runs command through the shell, reads all of stdout in 512-byte pieces until end of input, then
// takes the wait status from pclose; stderr is not captured.
Outcome run(const std::string& command) {
  Outcome outcome;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return outcome;
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    outcome.out.append(buffer, n);
  const int status = ::pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

const std::string kTool = QM_TOOL_PATH;
const std::string kKeys = std::string(QM_DATA_DIR) + "/../keys/";

TEST(ToolManifestMake, WritesAManifestTheCheckAccepts) {
  qm::update::testing::TempFolder temp;
  const std::string dir = temp.path().string();
  // Signs a short deb-like file with the test key. The signature file then serves both platforms
  // below, and stdin from /dev/null leaves minisign no input to wait on.
  std::ofstream(dir + "/p.deb") << "!<arch>\ndebian-binary   ";
  ASSERT_EQ(
      run("minisign -S -s " + kKeys + "test-update.key -m " + dir + "/p.deb </dev/null").status, 0);
  // Each --platform value is name=url,signature-file, and the comma is the split point, so the
  // query ?a=b survives, as the url check below shows.
  const Outcome made = run(kTool +
                           " manifest make --version v0.1.8 --notes 'Fixes.' --date "
                           "2024-05-01T08:00:00+08:00 --platform linux-x86_64-deb=http://"
                           "127.0.0.1:8/u?a=b," +
                           dir + "/p.deb.minisig --platform windows-x86_64=https://h/x.exe," + dir +
                           "/p.deb.minisig");
  ASSERT_EQ(made.status, 0) << made.out;
  std::ofstream(dir + "/m.json") << made.out;
  const auto manifest = nlohmann::json::parse(made.out);
  EXPECT_EQ(manifest["platforms"]["linux-x86_64-deb"]["url"], "http://127.0.0.1:8/u?a=b");

  // manifest check reads the written file back; its record gives the version without the leading
  // v, and the date and notes as passed in.
  const Outcome checked = run(kTool + " manifest check " + dir + "/m.json");
  ASSERT_EQ(checked.status, 0) << checked.out;
  const auto record = nlohmann::json::parse(checked.out);
  EXPECT_EQ(record["version"], "0.1.8");
  EXPECT_EQ(record["date"], "2024-05-01T08:00:00+08:00");
  EXPECT_EQ(record["body"], "Fixes.");
}

TEST(ToolManifestMake, RefusesWhatTheCheckWouldRefuse) {
  // Each line must exit with 2: a version with a leading zero, month 13, a relative URL, a
  // platform with no URL or signature, and no platform at all.
  const std::string sig = " --platform k=https://h/x,/dev/null";
  for (const std::string& args : std::vector<std::string>{
           "--version 01.2.3 --notes n" + sig, "--version 1.2.3 --notes n --date 2024-13-01" + sig,
           "--version 1.2.3 --notes n --platform k=relative,/dev/null",
           "--version 1.2.3 --notes n --platform nourl", "--version 1.2.3 --notes n"}) {
    EXPECT_EQ(run(kTool + " manifest make " + args + " 2>/dev/null").status, 2) << args;
  }
}

}  // namespace
