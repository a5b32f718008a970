#include <windows.h>

#include "platform/system_opener.hpp"
#include "platform/windows/win32/shell_calls.hpp"

namespace qm::platform {

namespace {

class Win32Opener : public SystemOpener {
 public:
  std::expected<void, IoError> open_target(std::string_view target,
                                           std::optional<std::string_view> program) override {
    windows::Win32ShellCalls calls;
    return windows::open_target(calls, target, program);
  }
};

}  // namespace

SystemOpener& native_opener() {
  static Win32Opener opener;
  return opener;
}

}  // namespace qm::platform
