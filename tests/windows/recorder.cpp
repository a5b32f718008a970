// Stands in for an installer or a restarted shell: writes the command line it was started with
// and what CommandLineToArgvW makes of it, as UTF-8 texts each ended by a NUL, to the file that
// QM_RECORD_PATH names. The file appears whole (written aside, then renamed).
#include <windows.h>
// windows.h first: shellapi.h relies on its types.
#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');  // keeps the NUL as the end mark
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  wchar_t target[32768];
  if (GetEnvironmentVariableW(L"QM_RECORD_PATH", target, 32768) == 0) return 2;
  const wchar_t* line = GetCommandLineW();
  std::string record = utf8(line);
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(line, &count);
  for (int i = 0; argv && i < count; ++i) record += utf8(argv[i]);
  LocalFree(argv);

  const std::wstring part = std::wstring(target) + L".part";
  const HANDLE file =
      CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(file);
  return MoveFileExW(part.c_str(), target, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
