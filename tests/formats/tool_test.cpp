// The semver and rfc3339 subcommands of the real quillmere-tool binary.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// status stays -1 when the pipe cannot be made or the child did not exit normally.
struct Outcome {
  std::string out;
  int status = -1;
};

// Runs the binary at QM_TOOL_PATH with args and captures only its standard output. The child moves
// the pipe's write end onto stdout and closes both original descriptors. Exit code 127 means execv
// itself failed.
Outcome run_tool(const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    std::vector<char*> argv{const_cast<char*>(QM_TOOL_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(QM_TOOL_PATH, argv.data());
    _exit(127);
  }
  // The parent must close its own write end, or read never reaches end of file and the loop never
  // ends.
  close(pipe_fds[1]);
  Outcome outcome;
  char buffer[512];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    outcome.out.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  // waitpid runs only after the pipe is drained, so a child with a lot of output is not left
  // blocked on a full pipe.
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(QuillmereTool, SemverAndRfc3339Answers) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  // Status 0 comes with an answer, and 1 comes with a parse error printed on stdout. Status 2
  // comes with empty stdout and is used for a missing argument or an unknown subcommand such as
  // 'sort'.
  const std::vector<Case> cases = {
      {{"semver", "compare", "0.1.7", "0.1.7+1"}, "<\n", 0},
      {{"semver", "compare", "0.1.7+10", "0.1.7+9"}, ">\n", 0},
      {{"semver", "compare", "1.0.0-rc.1", "1.0.0-rc.1"}, "=\n", 0},
      {{"semver", "compare", "0.1.8-beta.1", "0.1.7"}, ">\n", 0},
      {{"semver", "compare", "v1.0.0", "1.0.0"},
       "unexpected character 'v' while parsing major version number\n",
       1},
      {{"semver", "compare", "1.0.0", ""}, "empty string, expected a semver version\n", 1},
      {{"semver", "compare", "1.0.0"}, "", 2},
      {{"semver", "sort", "1.0.0", "2.0.0"}, "", 2},
      {{"rfc3339", "2024-05-01T08:00:00.500+08:00"}, "2024-05-01T08:00:00.5+08:00\n", 0},
      {{"rfc3339", "2024-05-01T08:00:00-00:00"}, "2024-05-01T08:00:00Z\n", 0},
      {{"rfc3339", "2024-05-01"}, "a character literal was not valid\n", 1},
      {{"rfc3339", "May 1st"}, "the 'year' component could not be parsed\n", 1},
      {{"rfc3339"}, "", 2},
      {{"--version"}, "quillmere-tool " QM_VERSION_TEXT "\n", 0},
      {{"-v"}, "quillmere-tool " QM_VERSION_TEXT "\n", 0},
  };
  for (const auto& c : cases) {
    auto outcome = run_tool(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(outcome.out, c.out) << joined;
    EXPECT_EQ(outcome.status, c.status) << joined;
  }
}

}  // namespace
