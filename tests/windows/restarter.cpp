// Restarts the way the shell does, into the recorder beside it: the arguments as this process
// read them at start (the wide command line), passed on to a new process.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/relaunch.hpp"
#include "platform/windows/win32/starting_arguments.hpp"
#include "platform/windows/win32/text.hpp"

int main() {
  const std::vector<std::string> args = qm::platform::windows::starting_arguments();
  wchar_t self[MAX_PATH];
  const std::wstring path(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  const std::wstring recorder = path.substr(0, path.rfind(L'\\') + 1) + L"qm_recorder.exe";
  const std::vector<std::string> after_program(args.begin() + (args.empty() ? 0 : 1), args.end());
  return qm::platform::start_detached(qm::platform::windows::to_utf8(recorder), after_program) ? 0
                                                                                               : 1;
}
