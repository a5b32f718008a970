#include "platform/random_text.hpp"

#include <windows.h>
// windows.h first: bcrypt.h and winternl.h rely on its types.
#include <bcrypt.h>
#include <winternl.h>

#include <array>
#include <string_view>

#include "platform/windows/win32/system_error.hpp"

namespace qm::platform {

std::expected<std::string, IoError> random_alphanumeric(std::size_t length) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text;
  while (text.size() < length) {
    std::array<unsigned char, 16> pool{};
    const NTSTATUS status = BCryptGenRandom(nullptr, pool.data(), static_cast<ULONG>(pool.size()),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // The status is an NTSTATUS; its Win32 code gives the system's text.
    if (status < 0)
      return std::unexpected(windows::io_error_from_code(RtlNtStatusToDosError(status)));
    // 248 is the largest multiple of 62 below 256: rejecting above it keeps the draw uniform.
    for (unsigned char byte : pool)
      if (byte < 248 && text.size() < length) text += kAlphabet[byte % kAlphabet.size()];
  }
  return text;
}

}  // namespace qm::platform
