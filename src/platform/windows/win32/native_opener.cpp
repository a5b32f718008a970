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
  // A Windows file name holds no ':' past its drive, so ShellExecuteExW never takes an
  // address with a scheme for a file.
  std::expected<void, IoError> open_address(std::string_view address,
                                            std::optional<std::string_view> program) override {
    return open_target(address, program);
  }
};

}  // namespace

SystemOpener& native_opener() {
  static Win32Opener opener;
  return opener;
}

}  // namespace qm::platform
