#pragma once
// The URL standard's forbidden host and domain code points (all ASCII), shared by the host
// parser and domain to ASCII.

#include <array>
#include <cstdint>
#include <string_view>

namespace qm::web {

namespace host_code_points {

constexpr std::uint8_t kForbiddenHost = 1;
constexpr std::uint8_t kForbiddenDomain = 2;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  for (char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) {
    t[static_cast<unsigned char>(c)] = kForbiddenHost | kForbiddenDomain;
  }
  for (unsigned c = 0; c <= 0x1f; ++c) t[c] |= kForbiddenDomain;
  t['%'] |= kForbiddenDomain;
  t[0x7f] |= kForbiddenDomain;
  return t;
}

inline constexpr std::array<std::uint8_t, 256> kTable = make_table();

}  // namespace host_code_points

constexpr bool is_forbidden_host_code_point(unsigned char c) noexcept {
  return host_code_points::kTable[c] & host_code_points::kForbiddenHost;
}

constexpr bool is_forbidden_domain_code_point(unsigned char c) noexcept {
  return host_code_points::kTable[c] & host_code_points::kForbiddenDomain;
}

}  // namespace qm::web
