#include "test_support.hpp"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "platform/windows/win32/text.hpp"

namespace qm::windows_test {

std::wstring sibling_program(const std::wstring& name) {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  return path.substr(0, path.rfind(L'\\') + 1) + name;
}

std::wstring scratch_folder(const std::wstring& name) {
  wchar_t temp[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  const std::wstring base = std::wstring(temp, length) + L"qm-windows-test\\";
  CreateDirectoryW(base.c_str(), nullptr);
  for (int i = 0;; ++i) {
    const std::wstring folder = base + name + L"-" + std::to_wstring(i);
    if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
  }
}

std::wstring expect_recording(const std::wstring& folder) {
  const std::wstring path = folder + L"\\recording.bin";
  SetEnvironmentVariableW(L"QM_RECORD_PATH", path.c_str());
  return path;
}

std::optional<Recording> wait_for_recording(const std::wstring& path, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The recorder renames its file into place, but under Wine its handle may still be open for
  // a moment after the rename, and opening the file then fails with a sharing violation: keep
  // trying until a read succeeds.
  for (;; std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      std::ifstream in(path.c_str(), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      std::vector<std::string> texts;
      std::size_t start = 0;
      for (std::size_t nul; (nul = bytes.find('\0', start)) != std::string::npos; start = nul + 1) {
        texts.push_back(bytes.substr(start, nul - start));
      }
      if (!texts.empty()) return Recording{texts.front(), {texts.begin() + 1, texts.end()}};
    }
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
  }
}

std::string utf8(const std::wstring& text) {
  return platform::windows::to_utf8(text);
}

}  // namespace qm::windows_test
