#pragma once
// The webview's settings: the documented defaults, each change logged.
#include <string>

#include "com.hpp"
#include "host.hpp"

namespace qm::standin {

// Name is used both for the method names and, through #Name, as the key into values_, so every
// setting must have a default entry with the same spelling, or the bool read would find null.
#define QM_BOOL_SETTING(Name)                                                            \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {                           \
    if (!value) return E_POINTER;                                                        \
    *value = values_[#Name].get<bool>();                                                 \
    return S_OK;                                                                         \
  }                                                                                      \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {                            \
    values_[#Name] = value != FALSE;                                                     \
    Host::get().log({{"event", "setting"}, {"name", #Name}, {"value", value != FALSE}}); \
    return S_OK;                                                                         \
  }

class Settings final : public ComObject<StubICoreWebView2Settings9> {
 public:
  QM_BOOL_SETTING(IsScriptEnabled)
  QM_BOOL_SETTING(IsWebMessageEnabled)
  QM_BOOL_SETTING(AreDefaultScriptDialogsEnabled)
  QM_BOOL_SETTING(IsStatusBarEnabled)
  QM_BOOL_SETTING(AreDevToolsEnabled)
  QM_BOOL_SETTING(AreDefaultContextMenusEnabled)
  QM_BOOL_SETTING(AreHostObjectsAllowed)
  QM_BOOL_SETTING(IsZoomControlEnabled)
  QM_BOOL_SETTING(IsBuiltInErrorPageEnabled)
  QM_BOOL_SETTING(AreBrowserAcceleratorKeysEnabled)
  QM_BOOL_SETTING(IsPasswordAutosaveEnabled)
  QM_BOOL_SETTING(IsGeneralAutofillEnabled)
  QM_BOOL_SETTING(IsPinchZoomEnabled)
  QM_BOOL_SETTING(IsSwipeNavigationEnabled)
  QM_BOOL_SETTING(IsNonClientRegionSupportEnabled)

  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override {
    // The value is stored as UTF-8 in the Json, so it is widened back before being copied out as a
    // COM string.
    return co_string(wide(values_["UserAgent"].get<std::string>()), value);
  }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
    // A null user agent is stored as an empty string, and the log entry records the stored value.
    values_["UserAgent"] = utf8(value ? value : L"");
    Host::get().log({{"event", "setting"}, {"name", "UserAgent"}, {"value", values_["UserAgent"]}});
    return S_OK;
  }

  // Reflects every put so far, including the ones the shell made.
  const Json& values() const { return values_; }

 private:
  // The runtime's defaults, as documented for each setting.
  Json values_ = {{"IsScriptEnabled", true},
                  {"IsWebMessageEnabled", true},
                  {"AreDefaultScriptDialogsEnabled", true},
                  {"IsStatusBarEnabled", true},
                  {"AreDevToolsEnabled", true},
                  {"AreDefaultContextMenusEnabled", true},
                  {"AreHostObjectsAllowed", true},
                  {"IsZoomControlEnabled", true},
                  {"IsBuiltInErrorPageEnabled", true},
                  {"AreBrowserAcceleratorKeysEnabled", true},
                  {"IsPasswordAutosaveEnabled", false},
                  {"IsGeneralAutofillEnabled", true},
                  {"IsPinchZoomEnabled", true},
                  {"IsSwipeNavigationEnabled", true},
                  {"IsNonClientRegionSupportEnabled", false},
                  {"UserAgent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) QuillmereStandIn/144"}};
};

#undef QM_BOOL_SETTING

}  // namespace qm::standin
