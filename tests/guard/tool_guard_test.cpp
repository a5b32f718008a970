// quillmere-tool guard through the real binary: one line naming the decision.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds the captured stdout and exit code of one tool run. status stays -1 when the spawn fails or
// the child did not exit normally, so a crash never matches an expected 0 or 2.
struct Outcome {
  std::string out;
  int status = -1;
};

// Spawns the tool synchronously with a copy of the current environment in which the workbench
// variable is set or removed, so a value inherited from the test runner cannot sway the decision.
// argv points into the buffers of args, which is why args is taken by value and kept alive until
// the spawn returns.
Outcome run_tool(std::vector<std::string> args, const char* workbench = nullptr) {
  std::vector<char*> argv{const_cast<char*>(QM_TOOL_PATH)};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  gchar** env = g_get_environ();
  // A test build takes the workbench from this variable, as the shell does.
  env = workbench ? g_environ_setenv(env, "QUILLMERE_TEST_WORKBENCH", workbench, TRUE)
                  : g_environ_unsetenv(env, "QUILLMERE_TEST_WORKBENCH");
  gchar* out = nullptr;
  gint wait_status = 0;
  Outcome outcome;
  // Standard error is discarded, and only stdout is compared.
  if (g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out,
                   nullptr, &wait_status, nullptr)) {
    outcome.out = out;
    if (WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
  }
  g_free(out);
  g_strfreev(env);
  return outcome;
}

// Each row pairs an input with the exact line expected. The hand-out texts show the tool's
// normalised form: the scheme and host are lowercased, port 80 is dropped, a/../b becomes b, and
// the space becomes %20. Every decision, including "pass (not a URL)", exits with 0.
TEST(QuillmereToolGuard, PrintsTheDecision) {
  const std::pair<std::string, std::string> rows[] = {
      {"https://quillmere.com/?desktop=1", "stay\n"},
      {"http://LOCALHOST:5173/", "stay\n"},
      {"https://www.midjourney.com/", "stay\n"},
      {"https://midjourney.com/", "hand-out https://midjourney.com/\n"},
      {"HTTP://Example.COM:80/a/../b c?d#e", "hand-out http://example.com/b%20c?d#e\n"},
      {"MAILTO:Team@Example.com", "hand-out mailto:Team@Example.com\n"},
      {"http://velmar.localhost/", "hand-out http://velmar.localhost/\n"},
      {"velmar://localhost/index.html", "refuse\n"},
      {"about:blank", "pass\n"},
      {"weixin://dl/chat", "pass\n"},
      {"http://exa mple.com/", "pass (not a URL)\n"},
      {"/relative/path", "pass (not a URL)\n"},
  };
  for (const auto& [input, answer] : rows) {
    const Outcome o = run_tool({"guard", input});
    EXPECT_EQ(o.out, answer) << input;
    EXPECT_EQ(o.status, 0) << input;
  }
}

// The address stays only when the workbench variable names it, and only a test build reads that
// variable.
TEST(QuillmereToolGuard, UsesTheShellsWorkbenchHost) {
#ifdef QUILLMERE_TEST_BUILD
  EXPECT_EQ(run_tool({"guard", "http://10.0.0.5:8000/"}, "http://10.0.0.5:8000").out, "stay\n");
#endif
  EXPECT_EQ(run_tool({"guard", "http://10.0.0.5:8000/"}).out, "hand-out http://10.0.0.5:8000/\n");
}

// A missing or an extra argument prints nothing on stdout and exits with 2.
TEST(QuillmereToolGuard, WrongArgumentsAreAUsageError) {
  for (const auto& args :
       {std::vector<std::string>{"guard"}, std::vector<std::string>{"guard", "a", "b"}}) {
    const Outcome o = run_tool(args);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.status, 2);
  }
}

}  // namespace
