/*
 * Finds the installed WebView2 Runtime from the three registry places its updater writes, lets
 * choose_runtime pick one reading, and hands that pick to the loader's client step.
 * WebviewLoader::load reads the registry afresh on every call, with nothing cached. An empty pick
 * becomes NoRuntime, and a failed client step becomes NotLoaded carrying that step's own text.
 * client_not_built_in is the default step and always refuses, naming the found version and scope.
 */
#include "shell/win32/webview_loader.hpp"

#include <windows.h>

#include "platform/windows/win32/text.hpp"

namespace qm::shell::win32 {

namespace {

using platform::windows::RuntimeScope;

// The runtime's client key of the updater that installs it.
constexpr wchar_t kMachine32Key[] =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\"
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kMachineKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kUserKey[] =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::optional<std::string> read_pv(HKEY root, const wchar_t* key) {
  DWORD bytes = 0;
  // The first call passes no buffer and only learns the size in bytes. A missing key or value ends
  // here with no reading.
  if (RegGetValueW(root, key, L"pv", RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The size comes from the first call. Any failure of the second call, such as the value changing
  // size in between, also gives no reading.
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(root, key, L"pv", RRF_RT_REG_SZ, nullptr, value.data(), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The byte count includes the terminating null. For example, "1.0.1" comes back as 12 bytes,
  // which is 6 wide characters; the string is then cut at its first null, down to 5.
  value.resize(wcsnlen(value.c_str(), value.size()));
  return platform::windows::to_utf8(value);
}

}  // namespace

std::vector<RuntimeVersionReading> read_runtime_registry() {
  return {{RuntimeScope::Machine32, read_pv(HKEY_LOCAL_MACHINE, kMachine32Key)},
          {RuntimeScope::Machine, read_pv(HKEY_LOCAL_MACHINE, kMachineKey)},
          {RuntimeScope::User, read_pv(HKEY_CURRENT_USER, kUserKey)}};
}

std::expected<void, std::string> client_not_built_in(const RuntimeFound& runtime) {
  return std::unexpected("WebView2 Runtime " + runtime.version + " found (" +
                         std::string(platform::windows::scope_name(runtime.scope)) +
                         "), but the webview is not built into this program");
}

std::expected<void, WebviewLoadError> WebviewLoader::load() const {
  const auto readings = read_runtime_registry();
  const auto runtime = platform::windows::choose_runtime(readings);
  if (!runtime) {
    return std::unexpected(
        WebviewLoadError{WebviewLoadError::Kind::NoRuntime, "no WebView2 Runtime is installed"});
  }
  if (auto loaded = load_client_(*runtime); !loaded) {
    return std::unexpected(WebviewLoadError{WebviewLoadError::Kind::NotLoaded, loaded.error()});
  }
  return {};
}

}  // namespace qm::shell::win32
