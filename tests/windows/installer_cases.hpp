#pragma once
// The installer command lines both launch tests hold the shell to: the Windows layer's launch of
// hand-made parameters, and the whole installation of a downloaded update.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "update/settings.hpp"

namespace qm::windows_test {

using Args = std::vector<std::string>;

struct SetupCase {
  update::InstallMode mode;
  Args startup;
  Args installer_args;
  std::string parameters;  // the exact text the installer gets after its own name
};

// The installer's split of its parameters ends with the start-up arguments, then installer_args.
inline const std::vector<SetupCase> kSetupCases = {
    {update::InstallMode::passive, {}, {}, "/P /R /UPDATE /ARGS"},
    {update::InstallMode::passive, {"--a", "x y"}, {}, "/P /R /UPDATE /ARGS --a \"x y\""},
    {update::InstallMode::passive,
     {"--minimized", "C:\\My Files\\a b", "say \"hi\"", "C:\\dir with space\\", "/flag", ""},
     {},
     "/P /R /UPDATE /ARGS --minimized \"C:\\My Files\\a b\" \"say \\\"hi\\\"\" "
     "\"C:\\dir with space\\\\\" \"/flag\" \"\""},
    {update::InstallMode::quiet,
     {"C:\\dir with space\\", "say \"hi\""},
     {"/D=C:\\App"},
     "/S /R /UPDATE /ARGS \"C:\\dir with space\\\\\" \"say \\\"hi\\\"\" /D=C:\\App"},
    {update::InstallMode::basic_ui, {""}, {}, "/UPDATE /ARGS \"\""},
};

struct MsiCase {
  update::InstallMode mode;
  Args startup;
  Args installer_args;
  std::string after_package;  // the exact parameters after /i "<package>"
};

inline const std::vector<MsiCase> kMsiCases = {
    {update::InstallMode::passive,
     {"--a", "x y"},
     {},
     "/passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--a \"\"x y\"\"\""},
    {update::InstallMode::quiet,
     {},
     {},
     "/quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
    {update::InstallMode::basic_ui,
     {"--dir=C:\\a b", "say \"hi\"", ""},
     {"INSTALLDIR=C:\\App"},
     "/qb+ /promptrestart INSTALLDIR=C:\\App AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--dir=\"\"C:\\a "
     "b\"\" \"\"say \"\"\"\"hi\"\"\"\"\"\" \"\"\"\"\""},
    {update::InstallMode::passive,
     {"--minimized", "my file"},
     {},
     "/passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--minimized \"\"my file\"\"\""},
};

// Whether the installer's own split of its command line (argv, its name first) ends with the
// start-up arguments, then installer_args, as they were.
inline testing::AssertionResult reads_back(const SetupCase& c, const Args& argv) {
  Args expected = c.startup;
  expected.insert(expected.end(), c.installer_args.begin(), c.installer_args.end());
  if (argv.size() > expected.size() &&
      std::equal(expected.rbegin(), expected.rend(), argv.rbegin()))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the installer read other arguments";
}

}  // namespace qm::windows_test
