#include "platform/random_text.hpp"

#include <array>
#include <string_view>

namespace qm::platform {

std::expected<std::string, IoError> random_alphanumeric(std::size_t length) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text;
  while (text.size() < length) {
    std::array<unsigned char, 16> pool{};
    if (auto drawn = random_bytes(pool); !drawn) return std::unexpected(drawn.error());
    // 248 is the largest multiple of 62 below 256: rejecting above it keeps the draw uniform.
    for (unsigned char byte : pool)
      if (byte < 248 && text.size() < length) text += kAlphabet[byte % kAlphabet.size()];
  }
  return text;
}

}  // namespace qm::platform
