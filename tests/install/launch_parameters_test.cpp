/*
 * Tests the command-line helpers for installer launches: two escaping rules for single arguments,
 * the parameter lists built for a setup program and for msiexec in each install mode, and the
 * msiexec path derived from a system root. The lists are compared after join_parameters, so one
 * string checks both order and escaping.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/launch_parameters.hpp"

namespace qm::update {
namespace {

struct EscapeCase {
  std::string argument;
  std::string expected;
};

TEST(InstallerCommandLine, SetupArgumentEscaping) {
  const std::vector<EscapeCase> cases{
      {"--minimized", "--minimized"},
      {R"(C:\My Files\a b)", R"("C:\My Files\a b")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\dir with space\)", R"("C:\dir with space\\")"},
      {"/flag", R"("/flag")"},
      {"", R"("")"},
      {"tab\there", "\"tab\there\""},
      {R"(a\\"b)", R"(a\\\\\"b)"},  // unquoted: 2 backslashes before a quote become 5
      {R"(a\b)", R"(a\b)"},         // backslashes not before a quote stay
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(escape_setup_argument(c.argument), c.expected);
}

// Here a non-option argument is wrapped whole in doubled quotes, and each embedded quote becomes
// four quotes. An option with '=' has only its value wrapped, so --dir=C:\a b keeps the prefix,
// while a=b c is wrapped whole because it does not start with a dash.
TEST(InstallerCommandLine, MsiPropertyEscaping) {
  const std::vector<EscapeCase> cases{
      {"--minimized", "--minimized"},
      {R"(--dir=C:\a b)", R"(--dir=""C:\a b"")"},
      {"my file", R"(""my file"")"},
      {R"(say "hi")", R"(""say """"hi"""""")"},
      {"", R"("""")"},
      {"a=b c", R"(""a=b c"")"},  // not an option: no split at '='
      {R"(-k="v")", R"(-k=""""""v"""""")"},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(escape_msi_property(c.argument), c.expected);
}

// Holds the install mode, the application's startup arguments, the extra installer arguments, and
// the setup and msiexec lines expected after joining.
struct ParametersCase {
  InstallMode mode;
  std::vector<std::string> startup;
  std::vector<std::string> installer_args;
  std::string setup;
  std::string msi;
};

// passive gives /P and /passive, quiet gives /S and /quiet, and basic_ui drops /P and /R and gives
// /qb+. Startup arguments follow /ARGS for setup and go into LAUNCHAPPARGS for msiexec. Extra
// installer arguments come last for setup and right after /promptrestart for msiexec.
TEST(InstallerCommandLine, ParametersByModeAndArguments) {
  const std::string pkg = R"(C:\T\Q-0.1.8-updater-AbC123\Q-0.1.8-installer.msi)";
  const std::vector<ParametersCase> cases{
      {InstallMode::passive,
       {},
       {},
       "/P /R /UPDATE /ARGS",
       R"(/i ")" + pkg + R"(" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
      {InstallMode::passive,
       {"--a", "x y"},
       {},
       R"(/P /R /UPDATE /ARGS --a "x y")",
       R"(/i ")" + pkg +
           R"(" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--a ""x y""")"},
      {InstallMode::quiet,
       {},
       {},
       "/S /R /UPDATE /ARGS",
       R"(/i ")" + pkg + R"(" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
      {InstallMode::basic_ui,
       {},
       {},
       "/UPDATE /ARGS",
       R"(/i ")" + pkg + R"(" /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
      {InstallMode::passive,
       {"--m"},
       {R"(/D=C:\App)"},
       R"(/P /R /UPDATE /ARGS --m /D=C:\App)",
       R"(/i ")" + pkg +
           R"(" /passive /promptrestart /D=C:\App AUTOLAUNCHAPP=True LAUNCHAPPARGS="--m")"},
  };
  for (const ParametersCase& c : cases) {
    EXPECT_EQ(join_parameters(setup_parameters(c.mode, c.startup, c.installer_args)), c.setup);
    EXPECT_EQ(join_parameters(msi_parameters(pkg, c.mode, c.startup, c.installer_args)), c.msi);
  }
}

// With a system root, the program is System32\msiexec.exe under that root; without one, the bare
// name is used.
TEST(InstallerCommandLine, MsiexecFromSystemRoot) {
  EXPECT_EQ(msiexec_program(std::string_view(R"(C:\Windows)")),
            R"(C:\Windows\System32\msiexec.exe)");
  EXPECT_EQ(msiexec_program(std::nullopt), "msiexec.exe");
}

}  // namespace
}  // namespace qm::update
