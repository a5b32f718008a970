// `quillmere-tool acl`, the real binary: the admitting grants as JSON, or the refusal text.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// Captured stdout and the exit code; status stays -1 when popen fails or the tool does not exit
// normally, for example when a signal ends it.
struct Outcome {
  std::string out;
  int status = -1;
};

// Runs the tool through the shell; `args` are already quoted.
Outcome run_tool(const std::string& env, const std::string& args) {
  // The env text comes first, so the shell treats it as a variable assignment for this one command
  // only; stderr is discarded, so only stdout is compared.
  const std::string command = env + " " + QM_TOOL_PATH + " acl " + args + " 2>/dev/null";
  Outcome outcome;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return outcome;
  char buffer[512];
  // Reads until fread returns 0 (end of output or an error) and appends exactly n bytes, so short
  // reads and embedded NUL bytes are kept.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    outcome.out.append(buffer, n);
  // pclose waits for the child and returns a wait status, not an exit code, so it is decoded with
  // the W macros.
  const int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

constexpr const char* kShipped = "QUILLMERE_TEST_WORKBENCH=";

// The exit status picks the output. With 0 the admitting grants are printed as a one-line JSON
// array, and with 1 the refusal text. With 2 nothing reaches stdout; that happens when --url is
// missing, when --url has no value, or when there is an extra positional word. Options may come
// before or after the command key.
TEST(ToolAcl, PrintsAdmittingGrantsOrTheRefusalText) {
  struct Case {
    std::string args;
    std::string out;
    int status;
  };
  const Case cases[] = {
      {"'plugin:updater|check' --window main --url 'https://quillmere.com/editor?a=1#b'",
       R"([{"context":"remote","urlPattern":"https://quillmere.com/*","windows":["main"],)"
       R"("webviews":[],"scopeId":null}])"
       "\n",
       0},
      {"--url velmar://localhost/index.html --window main 'plugin:process|restart'",
       R"([{"context":"local","windows":["main"],"webviews":[],"scopeId":null}])"
       "\n",
       0},
      // This platform's shell serves its built-in pages on its own scheme: the same page in a
      // frame, and http://velmar.localhost (whatever port 80 or a proxy answers), are remote.
      {"'plugin:process|restart' --window main --url velmar://localhost/index.html --in-frame",
       "Command plugin:process|restart not allowed by ACL\n", 1},
      {"'plugin:app|version' --window main --url http://velmar.localhost/",
       "Command plugin:app|version not allowed by ACL\n", 1},
      {"'plugin:window|close' --window main --url https://quillmere.com/",
       "Command plugin:window|close not allowed by ACL\n", 1},
      {"'plugin:app|version' --window settings --url https://quillmere.com/",
       "Command plugin:app|version not allowed by ACL\n", 1},
      {"'plugin:app|version' --window main --url http://quillmere.com/",
       "Command plugin:app|version not allowed by ACL\n", 1},
      {"'plugin:app|version' --window main", "", 2},
      {"'plugin:app|version' --window main --url", "", 2},
      {"'plugin:app|version' extra --window main --url https://quillmere.com/", "", 2},
  };
  // Each case's arguments are streamed into both expectations, so a failure names its case.
  for (const Case& c : cases) {
    const Outcome o = run_tool(kShipped, c.args);
    EXPECT_EQ(o.out, c.out) << c.args;
    EXPECT_EQ(o.status, c.status) << c.args;
  }
}

#ifdef QUILLMERE_TEST_BUILD
// Compiled only into test builds. With the workbench variable set, the tool admits that local
// origin and refuses the remote site, as the shell does.
TEST(ToolAcl, AnswersForTheTestWorkbenchLikeTheShell) {
  const std::string env = "QUILLMERE_TEST_WORKBENCH=http://127.0.0.1:8123";
  EXPECT_EQ(run_tool(env, "'plugin:app|version' --window main --url http://127.0.0.1:8123/").status,
            0);
  EXPECT_EQ(run_tool(env, "'plugin:app|version' --window main --url https://quillmere.com/").status,
            1);
}
#endif

}  // namespace
