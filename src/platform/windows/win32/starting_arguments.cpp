/*
 * Splits the wide command line with CommandLineToArgvW and turns each argument into UTF-8; if the
 * split fails, the list is empty.
 */
#include "platform/windows/win32/starting_arguments.hpp"

#include <windows.h>
// windows.h first: shellapi.h relies on its types.
#include <shellapi.h>

#include "platform/windows/win32/text.hpp"

namespace qm::platform::windows {

std::vector<std::string> starting_arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(to_utf8(argv[i]));
  // A single LocalFree releases the whole array.
  LocalFree(argv);
  return arguments;
}

}  // namespace qm::platform::windows
