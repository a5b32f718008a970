/*
 * Picks the theme a window shows, its own or the user's application theme from the registry, and
 * recognises the setting change that announces a new one.
 */
#include "shell/win32/system_theme.hpp"

#include <cwchar>

namespace qm::shell::win32 {

core::Theme system_theme() {
  DWORD light = 1, size = sizeof light;
  const LSTATUS status = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  // Any failed read, such as an absent value, leaves status unsuccessful, so only a value present
  // and 0 gives Dark.
  return status == ERROR_SUCCESS && light == 0 ? core::Theme::Dark : core::Theme::Light;
}

core::Theme window_theme(const config::WindowSettings& s) {
  if (s.theme) return *s.theme == config::Theme::Dark ? core::Theme::Dark : core::Theme::Light;
  return system_theme();
}

bool is_theme_change(LPARAM lp) {
  const auto* area = reinterpret_cast<const wchar_t*>(lp);
  return area && std::wcscmp(area, L"ImmersiveColorSet") == 0;
}

}  // namespace qm::shell::win32
