/*
 * Finds the WebView2 loader library next to the running executable, hands out its
 * environment-creation entry point, and builds the options object the runtime starts with.
 * load_webview_loader works out the executable's folder, loads the library once under a
 * process-wide lock, and looks up the exported creation function on every call.
 * make_environment_options converts the browser arguments to UTF-16 and wraps them in a
 * reference-counted COM object. Its string getters copy their values into CoTaskMemAlloc memory
 * through give_string.
 */
#include "shell/win32/webview2_environment.hpp"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/windows/win32/system_error.hpp"

namespace qm::shell::win32 {

namespace {

// A copy the caller frees with CoTaskMemFree, as the interface's getters hand out.
HRESULT give_string(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  // The size counts the terminator. For L"ab" it is 3 wide characters, 6 bytes where wchar_t is
  // two bytes, so the memcpy also copies the null and the caller gets a terminated string.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

// The reference count starts at one, so the object reaches its first owner already holding that
// reference, and it deletes itself when the count drops to zero.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions {
 public:
  explicit EnvironmentOptions(std::wstring arguments) : arguments_(std::move(arguments)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) {
      *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return give_string(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    // A null argument stores an empty string, as the other string setters do.
    arguments_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return give_string(language_, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return give_string(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_version_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
  std::wstring arguments_;
  std::wstring language_;
  // The runtime version the SDK's header was made for (its CORE_WEBVIEW_TARGET_PRODUCT_VERSION,
  // read from WebView2EnvironmentOptions.h when the build is configured).
  std::wstring target_version_ = QM_WEBVIEW2_TARGET_VERSION;
  BOOL single_sign_on_ = FALSE;
};

// Returns an empty string if GetModuleFileNameW fails or the path has no separator.
std::wstring executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means the path was cut short. A 300-character path in a
    // 260-character buffer returns 260, so the buffer grows to 520 and the call repeats.
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

std::expected<CreateEnvironment, std::string> load_webview_loader() {
  // The handle lives in a function-level static and is never freed, so later calls reuse the
  // module; the mutex keeps two threads from loading it at once.
  static std::mutex mutex;
  static HMODULE module = nullptr;
  std::lock_guard lock(mutex);
  const std::wstring path = executable_folder() + L"\\WebView2Loader.dll";
  // With a full path, LOAD_WITH_ALTERED_SEARCH_PATH makes the system look for the library's own
  // dependencies starting from the library's folder.
  if (!module) module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    return std::unexpected("cannot load " + platform::windows::to_utf8(path) + ": " +
                           platform::windows::last_io_error().display());
  }
  // The exported symbol is cast through void* to the SDK's function type. A missing export gives
  // an error text rather than a null pointer.
  auto create = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  if (!create) {
    return std::unexpected(platform::windows::to_utf8(path) +
                           " has no CreateCoreWebView2EnvironmentWithOptions");
  }
  return create;
}

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(
    const std::string& browser_arguments) {
  ComPtr<ICoreWebView2EnvironmentOptions> out;
  *out.put() = new EnvironmentOptions(platform::windows::to_wide(browser_arguments));
  return out;
}

}  // namespace qm::shell::win32
