#pragma once
// The Windows folders the shell's well-known directories come from. Which directory uses which
// folder is a portable rule (shell/core/windows_directories); the Win32 layer only finds them.
#include <cstdint>

namespace qm::platform::windows {

enum class WindowsFolder : std::uint8_t {
  Profile,         // FOLDERID_Profile
  RoamingAppData,  // FOLDERID_RoamingAppData
  LocalAppData,    // FOLDERID_LocalAppData
  Music,           // FOLDERID_Music
  Documents,       // FOLDERID_Documents
  Downloads,       // FOLDERID_Downloads
  Pictures,        // FOLDERID_Pictures
  Public,          // FOLDERID_Public
  Videos,          // FOLDERID_Videos
  Desktop,         // FOLDERID_Desktop
  Fonts,           // FOLDERID_Fonts
  Templates,       // FOLDERID_Templates
  Temp,            // GetTempPathW
};

}  // namespace qm::platform::windows
