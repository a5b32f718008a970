// The restarted shell's command line on Windows must read back as exactly the starting
// arguments. The reader below follows the documented CommandLineToArgvW rules, and is itself
// held to the documented examples first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/restart_command_line.hpp"

namespace qm::platform::windows {
namespace {

using Argv = std::vector<std::string>;

// The program name runs to the closing quote when it starts with one (no escapes), else to the
// first blank. After it: 2n backslashes and a quote give n backslashes and toggle quoting, 2n+1
// give n backslashes and a literal quote, other backslashes are literal, and blanks outside
// quotes separate arguments.
Argv command_line_to_argv(std::string_view line) {
  Argv argv;
  std::size_t i = 0;
  std::string program;
  if (!line.empty() && line[0] == '"') {
    const std::size_t close = line.find('"', 1);
    program = std::string(line.substr(1, close - 1));
    i = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') program.push_back(line[i++]);
  }
  argv.push_back(program);
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) return argv;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg.push_back('"');
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
          arg.push_back(line[i++]);
        }
      }
    }
    argv.push_back(arg);
  }
}

// The documented examples of how a command line splits (program "prog" added in front).
const std::pair<std::string_view, Argv> kDocumented[] = {
    {R"("a b c" d e)", {"a b c", "d", "e"}},
    {R"("ab\"c" "\\" d)", {"ab\"c", "\\", "d"}},
    {R"(a\\\b d"e f"g h)", {R"(a\\\b)", "de fg", "h"}},
    {R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
    {R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
};

TEST(CommandLineReader, AgreesWithTheDocumentedExamples) {
  for (const auto& [line, args] : kDocumented) {
    Argv expected = {"prog"};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(command_line_to_argv("prog " + std::string(line)), expected) << line;
  }
}

TEST(RestartCommandLine, ReadsBackAsExactlyTheStartingArguments) {
  std::vector<Argv> cases;
  for (const auto& [line, args] : kDocumented) cases.push_back(args);
  cases.push_back({});
  cases.push_back({"", "", "x"});
  cases.push_back({"with space", "tab\there", "trailing\\", R"(C:\dir with space\)"});
  cases.push_back({R"(say "hi")", R"(\"already\")", R"(\\)", "\""});
  cases.push_back({"--flag=value", "ünïcödé", "new\nline"});
  const std::string programs[] = {R"(C:\Program Files\Quillmere\quillmere.exe)",
                                  R"(\\?\C:\Users\ann\AppData\Local\Quillmere\quillmere.exe)"};
  for (const std::string& program : programs) {
    for (const Argv& args : cases) {
      const std::string line = restart_command_line(program, args);
      Argv expected = {program};
      expected.insert(expected.end(), args.begin(), args.end());
      EXPECT_EQ(command_line_to_argv(line), expected) << line;
    }
  }
}

TEST(RestartCommandLine, QuotesTheProgramAndOnlyTheArgumentsThatNeedIt) {
  const Argv args = {"", "a b", "plain", R"(C:\dir\)", R"(C:\a b\)"};
  EXPECT_EQ(restart_command_line(R"(C:\app\quillmere.exe)", args),
            R"("C:\app\quillmere.exe" "" "a b" plain C:\dir\ "C:\a b\\")");
}

}  // namespace
}  // namespace qm::platform::windows
