// The standard's IPv4 parser, serialiser and "ends in a number" checker.
#include <cstdint>

#include "web/url_host.hpp"

namespace qm::web {
namespace {

// Bigger than any value parse_ipv4 accepts (at most 2^32 - 1, for a lone number), so clamping to
// it keeps a failure a failure while the multiplication can never overflow.
constexpr std::uint64_t too_big = std::uint64_t(1) << 40;  // saturates: anything this big fails

struct Ipv4Number {
  bool ok = false;
  std::uint64_t value = 0;
};

// The IPv4 number parser: decimal, "0x" hex or leading-zero octal; "0x" alone is 0.
Ipv4Number parse_ipv4_number(std::string_view input) noexcept {
  if (input.empty()) return {};
  unsigned radix = 10;
  // "0x7f" reads as hex 127 and "017" as octal 15; a lone "0" stays decimal because octal needs a
  // second character.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = unsigned(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = unsigned(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = unsigned(c - 'A' + 10);
    } else {
      return {};
    }
    // Checked after the letter is mapped, so "09" fails as octal and "1a" fails as decimal.
    if (digit >= radix) return {};
    value = value * radix + digit;
    if (value > too_big) value = too_big;
  }
  return {true, value};
}

}  // namespace

bool ends_in_a_number(std::string_view input) noexcept {
  if (!input.empty() && input.back() == '.') {
    if (input.size() == 1) return false;
    input.remove_suffix(1);
  }
  const auto dot = input.rfind('.');
  // Only the last label counts: "a.0x1" ends in a number through the hex parse, "a.b" does not,
  // and "." alone was refused before the split.
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && c >= '0' && c <= '9';
  return all_digits || parse_ipv4_number(last).ok;
}

std::expected<std::uint32_t, UrlFailure> parse_ipv4(std::string_view input) {
  const auto fail = std::unexpected(UrlFailure::invalid_ipv4);
  // One trailing dot is dropped, so "1.2.3.4." parses; an input of just "." is kept and then fails
  // as an empty part.
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::uint64_t numbers[4];
  std::size_t count = 0;
  while (true) {
    const auto dot = input.find('.');
    const std::string_view part = input.substr(0, dot);
    // A fifth part fails before it is parsed.
    if (count == 4) return fail;
    const Ipv4Number number = parse_ipv4_number(part);
    if (!number.ok) return fail;
    numbers[count++] = number.value;
    if (dot == std::string_view::npos) break;
    input.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return fail;
  }
  const std::uint64_t last = numbers[count - 1];
  // The last number fills the bytes left over: with three parts it may reach 65535, and
  // "192.168.1" gives 192.168.0.1.
  if (last >= (std::uint64_t(1) << (8 * (5 - count)))) return fail;
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  out.reserve(15);
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned byte = (address >> shift) & 0xff;
    // Bytes are written without leading zeros: 7 gives "7", 10 gives "10", 255 gives "255".
    if (byte >= 100) out.push_back(char('0' + byte / 100));
    if (byte >= 10) out.push_back(char('0' + byte / 10 % 10));
    out.push_back(char('0' + byte % 10));
    if (shift) out.push_back('.');
  }
  return out;
}

}  // namespace qm::web
