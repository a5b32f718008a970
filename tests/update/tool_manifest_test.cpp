// quillmere-tool manifest check, through the real binary.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Holds what one run produced: everything written to standard output and the exit code, which
// stays -1 when the pipes could not be made or the child did not exit normally.
struct Outcome {
  std::string out;
  int status = -1;
};

// Runs the binary at QM_TOOL_PATH with the given arguments, writes input to its standard input,
// then reads standard output to end of file before reaping the child. Standard error is not
// redirected, so error text never reaches out, and failing cases that print only there expect an
// empty string.
Outcome run_tool(const std::vector<std::string>& args, const std::string& input = "") {
  int out_pipe[2], in_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0) return {};
  pid_t pid = fork();
  // In the child, standard output goes into out_pipe and standard input comes from in_pipe. Exit
  // code 127 marks an exec that failed.
  if (pid == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(in_pipe[0], STDIN_FILENO);
    close(out_pipe[0]);
    close(in_pipe[1]);
    std::vector<char*> argv{const_cast<char*>(QM_TOOL_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(QM_TOOL_PATH, argv.data());
    _exit(127);
  }
  // The parent drops its copies of the child's ends; if the write end of out_pipe stayed open
  // here, the read loop below would never see end of file.
  close(out_pipe[1]);
  close(in_pipe[0]);
  if (!input.empty() && write(in_pipe[1], input.data(), input.size()) < 0) return {};
  // Closing the write end even when there is no input lets a tool that reads "-" see end of input
  // instead of waiting forever.
  close(in_pipe[1]);
  Outcome outcome;
  char buffer[512];
  // Output is drained before waitpid, so a child that fills the pipe is never left blocked while
  // the parent waits for it.
  for (ssize_t n; (n = read(out_pipe[0], buffer, sizeof buffer)) > 0;)
    outcome.out.append(buffer, n);
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(ManifestTool, AnswersAsTheCheckWould) {
  const std::string file = std::string(QM_UPDATE_FIXTURES) + "/manifests/static.json";
  const std::string record = R"({
  "currentVersion": "0.1.7",
  "version": "0.1.8",
  "date": "2024-05-01T08:00:00.5+08:00",
  "body": "Faster start-up",
  "rawJson": {)";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out_prefix;  // the whole output unless it ends in '{'
    int status;
  };
  const Case cases[] = {
      {{"manifest", "check", file}, "", record, 0},
      {{"manifest", "check", file, "--target", "windows-x86_64-nsis"}, "", record, 0},
      {{"manifest", "check", file, "--current", "0.1.8"}, "", "null\n", 0},
      {{"manifest", "check", file, "--current", "0.1.8", "--target", "darwin-aarch64"},
       "",
       "the platform `darwin-aarch64` was not found in the response `platforms` object\n",
       1},
      {{"manifest", "check", "-"},
       R"({"version": "0.1.9", "platforms": {"windows-x86_64": {"url": "https://a.test/", "signature": "s"}}})",
       "None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were found in "
       "the response `platforms` object\n",
       1},
      {{"manifest", "check", "-"},
       R"({"name": "1.0.0", "version": "1.0.0"})",
       "duplicate field `version`\n",
       1},
      {{"manifest", "check", "-"}, "<html>", "error decoding response body\n", 1},
      {{"manifest", "check", "-", "--current", "0.1"}, "{}", "", 2},
      {{"manifest", "check"}, "", "", 2},
      {{"manifest", "lint", file}, "", "", 2},
      {{"manifest", "check", "/nonexistent/manifest.json"}, "", "", 2},
  };
  for (const auto& c : cases) {
    auto outcome = run_tool(c.args, c.input);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    // An expectation ending in '{' is checked as a prefix, so the rawJson object that follows it
    // is not compared. Any other expectation must equal the whole output. joined lists the
    // arguments so a failure names its command.
    if (!c.out_prefix.empty() && c.out_prefix.back() == '{') {
      EXPECT_TRUE(outcome.out.starts_with(c.out_prefix)) << joined << "\n" << outcome.out;
    } else {
      EXPECT_EQ(outcome.out, c.out_prefix) << joined;
    }
    EXPECT_EQ(outcome.status, c.status) << joined;
  }
}

}  // namespace
