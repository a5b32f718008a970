// Installs an MSI package with the installer's basic user interface, as /passive does, and
// prints as UTF-8 the text of each message box the installation shows, one a line ("box: ..."),
// answering each with OK as a user would; then "status: <n>", MsiInstallProductW's result.
//   qm_msi_messages.exe <package> [<property=value> ...]
#include <windows.h>
// windows.h first: msi.h relies on its types.
#include <msi.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace {

std::string utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// A message box of this process: its text (the static control 0xFFFF), then OK.
BOOL CALLBACK answer_box(HWND window, LPARAM) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t class_name[16] = {};
  GetClassNameW(window, class_name, 16);
  if (process != GetCurrentProcessId() || !IsWindowVisible(window) ||
      std::wstring(class_name) != L"#32770")
    return TRUE;
  wchar_t text[4096] = {};
  GetDlgItemTextW(window, 0xFFFF, text, 4096);
  std::printf("box: %s\n", utf8(text).c_str());
  std::fflush(stdout);
  PostMessageW(window, WM_COMMAND, IDOK, 0);
  Sleep(500);  // the box goes before the next look
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  std::wstring properties;
  for (int i = 2; i < argc; ++i) properties += std::wstring(i > 2 ? L" " : L"") + argv[i];
  std::atomic<bool> done = false;
  std::thread watcher([&] {
    while (!done) {
      EnumWindows(answer_box, 0);
      Sleep(100);
    }
  });
  MsiSetInternalUI(INSTALLUILEVEL_BASIC, nullptr);
  const UINT status = MsiInstallProductW(argv[1], properties.c_str());
  done = true;
  watcher.join();
  std::printf("status: %u\n", status);
  return 0;
}
