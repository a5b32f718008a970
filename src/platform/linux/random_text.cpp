#include "platform/random_text.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <string_view>

namespace qm::platform {

std::expected<std::string, IoError> random_alphanumeric(std::size_t length) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text;
  while (text.size() < length) {
    std::array<unsigned char, 16> pool{};
    const ssize_t got = ::getrandom(pool.data(), pool.size(), 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error_from_errno(errno));
    }
    // 248 is the largest multiple of 62 below 256: rejecting above it keeps the draw uniform.
    for (ssize_t i = 0; i < got && text.size() < length; ++i)
      if (pool[i] < 248) text += kAlphabet[pool[i] % kAlphabet.size()];
  }
  return text;
}

}  // namespace qm::platform
