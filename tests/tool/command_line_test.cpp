// quillmere-tool's command line, the same for every subcommand: --help answers on stdout, and a
// wrong command line is refused on stderr as "quillmere-tool <command>: <text>".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.hpp"

namespace {

using qm::tool::testing::run_tool;

// Each case passes -h or --help and compares only the first line of stdout, so later usage lines
// may change freely. A help flag wins over extra positionals and unknown options, and a bare
// family name or the bare tool answers with its first usage line. Failures are tagged with args[0]
// only, so both manifest cases report as "manifest".
TEST(ToolCommandLine, EveryCommandAnswersHelp) {
  struct Case {
    std::vector<std::string> args;
    std::string usage;  // the first line of stdout
  };
  const Case cases[] = {
      {{"url", "--help"}, "usage: quillmere-tool url <input> [--base <url>]"},
      {{"semver", "compare", "--help"}, "usage: quillmere-tool semver compare <a> <b>"},
      {{"rfc3339", "-h"}, "usage: quillmere-tool rfc3339 <text>"},
      {{"acl", "--help"},
       "usage: quillmere-tool acl <command-key> --window <label> --url <page-url> [--in-frame]"},
      {{"guard", "--help"}, "usage: quillmere-tool guard <url>"},
      {{"keygen", "--help"},
       "usage: quillmere-tool keygen --public-key <file> --secret-key <file> [--unencrypted]"},
      {{"sign", "--help"},
       "usage: quillmere-tool sign <file> --secret-key <file> [--trusted-comment <text>]"},
      {{"verify", "--help"},
       "usage: quillmere-tool verify <file> --public-key <file> [--signature <file>]"},
      {{"manifest", "check", "--help"},
       "usage: quillmere-tool manifest check <file|-> [--current <version>] [--target <key>]"},
      {{"manifest", "make", "--help"},
       "usage: quillmere-tool manifest make --version <v> --notes <text> [--date <rfc3339>] "
       "--platform <key>=<url>,<installer>.minisig ... [--public-key <file>]"},
      // Help wins over what else is on the line, and a family lists its members.
      {{"url", "a", "b", "--bogus", "--help"}, "usage: quillmere-tool url <input> [--base <url>]"},
      {{"manifest", "--help"},
       "usage: quillmere-tool manifest check <file|-> [--current <version>] [--target <key>]"},
      {{"--help"}, "usage: quillmere-tool <command> [arguments]"},
  };
  for (const Case& c : cases) {
    const auto o = run_tool(c.args);
    // find returns npos when stdout has no newline, and substr(0, npos) then keeps the whole
    // string, so a usage printed without a trailing newline still compares.
    EXPECT_EQ(o.out.substr(0, o.out.find('\n')), c.usage) << c.args[0];
    EXPECT_EQ(o.err, "") << c.args[0];
    EXPECT_EQ(o.status, 0) << c.args[0];
  }
}

// Refusals are checked by the first line of stderr, an empty stdout and an exact status. In the
// table, malformed command lines and an unreadable manifest exit 2. Verify and sign exit 1 when a
// key file cannot be read, and there the system's error text follows the path.
TEST(ToolCommandLine, RefusalsNameTheCommandAndTheFault) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // the first line of stderr
    // Compared for equality, so 1 and 2 are not interchangeable.
    int status;
  };
  const Case cases[] = {
      {{"url"}, "quillmere-tool url: expected <input>", 2},
      {{"url", "a", "b"}, "quillmere-tool url: unexpected argument \"b\"", 2},
      {{"url", "a", "--base", "x", "--base", "y"}, "quillmere-tool url: --base given twice", 2},
      {{"semver", "compare", "1.0.0", "--bogus"},
       "quillmere-tool semver compare: unknown option --bogus",
       2},
      {{"keygen", "--secret-key", "k", "--public-key"},
       "quillmere-tool keygen: --public-key needs a value",
       2},
      {{"acl", "k", "--window", "main"}, "quillmere-tool acl: --url is required", 2},
      {{"manifest", "lint"}, "quillmere-tool manifest: unknown subcommand \"lint\"", 2},
      {{"manifest", "check", "/nonexistent/m.json"},
       "quillmere-tool manifest check: cannot read /nonexistent/m.json",
       2},
      {{"verify", "f", "--public-key", "/nonexistent/k.pub"},
       "quillmere-tool verify: cannot read /nonexistent/k.pub: No such file or directory",
       1},
      {{"sign", "f", "--secret-key", "/nonexistent/k.key"},
       "quillmere-tool sign: cannot read /nonexistent/k.key: No such file or directory",
       1},
  };
  // Failures are tagged with the expected message, because it names the command and args[0] alone
  // would not tell the cases apart.
  for (const Case& c : cases) {
    const auto o = run_tool(c.args);
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), c.error);
    EXPECT_EQ(o.out, "") << c.error;
    EXPECT_EQ(o.status, c.status) << c.error;
  }
}

}  // namespace
