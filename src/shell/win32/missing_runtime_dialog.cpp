#include "shell/win32/missing_runtime_dialog.hpp"

#include <windows.h>
// windows.h first: the task dialog and subclassing declarations need its types.
#include <commctrl.h>
#include <shellapi.h>

namespace qm::shell::win32 {

namespace {

constexpr wchar_t kContent[] =
    L"Could not find the WebView2 Runtime. Make sure it is installed, or download it from "
    L"<a href=\"https://developer.microsoft.com/microsoft-edge/webview2/\">Microsoft's WebView2 "
    L"download page</a>.\n\n"
    L"You may have it installed on another user account, but it is not available for this one.";

constexpr UINT_PTR kEscapeSubclass = 1;

// Esc reaches the dialog as IDCANCEL. With only an OK button some task dialog implementations
// (Wine's) drop it even though cancellation is allowed; the close box's WM_CLOSE is the same
// cancellation and is honoured everywhere.
LRESULT CALLBACK escape_closes(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL && lp == 0) {
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return 0;
  }
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, escape_closes, kEscapeSubclass);
  return DefSubclassProc(hwnd, msg, wp, lp);
}

HRESULT CALLBACK on_notification(HWND hwnd, UINT code, WPARAM, LPARAM lp, LONG_PTR) {
  switch (code) {
    case TDN_CREATED:
      SetWindowSubclass(hwnd, escape_closes, kEscapeSubclass, 0);
      break;
    case TDN_HYPERLINK_CLICKED:
      // The system's default handler for the address (the user's browser).
      ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(lp), nullptr, nullptr,
                    SW_SHOWNORMAL);
      break;
    default:
      break;
  }
  return S_OK;
}

}  // namespace

void show_missing_runtime_dialog() {
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = nullptr;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = kContent;
  config.pfCallback = on_notification;
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace qm::shell::win32
