#include "platform/random_text.hpp"

#include <windows.h>
// windows.h first: bcrypt.h and winternl.h rely on its types.
#include <bcrypt.h>
#include <winternl.h>

#include "platform/windows/win32/system_error.hpp"

namespace qm::platform {

std::expected<void, IoError> random_bytes(std::span<unsigned char> out) {
  const NTSTATUS status = BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // The status is an NTSTATUS; its Win32 code gives the system's text.
  if (status < 0)
    return std::unexpected(windows::io_error_from_code(RtlNtStatusToDosError(status)));
  return {};
}

}  // namespace qm::platform
