#include "standin_driver.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/windows/win32/text.hpp"
#include "test_support.hpp"

namespace qm::windows_test {

namespace {

constexpr wchar_t kClients[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kClientState[] =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// RegSetKeyValueW creates the subkey if it is missing. The byte count includes the terminating
// null: the 13-character version string gives (13 + 1) * 2 = 28 bytes. The result is not checked.
void set_value(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
  RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, value.c_str(),
                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

std::wstring standin_build_folder() {
  const char* unix_path = std::getenv("QM_STANDIN_FOLDER");
  // An unset variable falls back to an empty path, which leaves just "Z:". Otherwise a path such
  // as /tmp/b becomes Z:/tmp/b here and Z:\tmp\b after the replace below.
  std::wstring folder = L"Z:" + platform::windows::to_wide(unix_path ? unix_path : "");
  std::replace(folder.begin(), folder.end(), L'/', L'\\');
  return folder;
}

InstalledStandIn::InstalledStandIn()
    : folder_(std::wstring(L"C:\\qm-webview2\\") + kStandInVersion) {
  const std::wstring dll_folder = folder_ + L"\\EBWebView\\x64";
  // Starting the search at index 3 skips the backslash after "C:". Each pass creates one ancestor
  // in turn: C:\qm-webview2, then C:\qm-webview2\<version>, and so on, because CreateDirectoryW
  // makes only the last component. A failure because a folder already exists is ignored.
  for (std::size_t at = dll_folder.find(L'\\', 3); at != std::wstring::npos;
       at = dll_folder.find(L'\\', at + 1)) {
    CreateDirectoryW(dll_folder.substr(0, at).c_str(), nullptr);
  }
  // The last component has no trailing backslash, so the loop never reaches it.
  CreateDirectoryW(dll_folder.c_str(), nullptr);
  // FALSE lets the copy overwrite a DLL left by an earlier run.
  CopyFileW((standin_build_folder() + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll").c_str(),
            (dll_folder + L"\\EmbeddedBrowserWebView.dll").c_str(), FALSE);
  set_value(kClientState, L"EBWebView", folder_);
  set_value(kClients, L"pv", kStandInVersion);
}

// Only the two registry keys are removed; the copied DLL and its folders stay on disk.
InstalledStandIn::~InstalledStandIn() {
  RegDeleteTreeW(HKEY_CURRENT_USER, kClientState);
  RegDeleteTreeW(HKEY_CURRENT_USER, kClients);
}

StandInChannel::StandInChannel() : folder_(scratch_folder(L"standin")) {
  // Set in this process's environment, so programs started afterwards inherit it.
  SetEnvironmentVariableW(L"QM_STANDIN_DIR", folder_.c_str());
}

void StandInChannel::command(const Json& c) const {
  const std::string line = c.dump() + "\n";
  const std::wstring path = folder_ + L"\\commands.jsonl";
  const HANDLE file =
      CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

std::vector<Json> StandInChannel::entries() const {
  const std::wstring path = folder_ + L"\\log.jsonl";
  std::vector<Json> out;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  // A log that does not exist yet reads as no entries.
  if (file == INVALID_HANDLE_VALUE) return out;
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  std::size_t start = 0;
  // Only text up to the last newline is parsed, so a line still being written is picked up on a
  // later read. Parsing without exceptions turns a malformed line into a discarded value, which is
  // dropped.
  for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    Json entry = Json::parse(bytes.substr(start, end - start), nullptr, false);
    if (!entry.is_discarded()) out.push_back(std::move(entry));
  }
  return out;
}

std::vector<Json> StandInChannel::entries(const std::string& event) const {
  std::vector<Json> out;
  for (Json& e : entries()) {
    if (e.value("event", "") == event) out.push_back(std::move(e));
  }
  return out;
}

bool StandInChannel::wait(const std::function<bool(const std::vector<Json>&)>& pred,
                          std::chrono::milliseconds limit,
                          const std::function<void()>& idle) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The predicate is checked before the deadline, so one that already holds returns true even with
  // a zero limit. Without idle, each look waits 50 ms.
  while (!pred(entries())) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (idle) {
      idle();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  return true;
}

bool StandInChannel::wait_for_event(const std::string& event, std::size_t count,
                                    std::chrono::milliseconds limit,
                                    const std::function<void()>& idle) const {
  // The count is over the whole log, not over new entries, so callers pass an existing count plus
  // one to wait for the next occurrence.
  return wait(
      [&](const std::vector<Json>& all) {
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const Json& e) {
                 return e.value("event", "") == event;
               })) >= count;
      },
      limit, idle);
}

}  // namespace qm::windows_test
