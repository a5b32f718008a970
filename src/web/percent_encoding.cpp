/*
 * Builds, at compile time, a 256-entry table that holds one bit per encode set, taken from
 * encode_set_contains, so each membership test is one lookup and mask. percent_encode_append scans
 * the input and copies each run of bytes that needs no encoding with a single append, emitting %XX
 * in upper-case hex, or '+' for a space when asked. percent_encode wraps it around a fresh string.
 * percent_decode turns well-formed %XX escapes back into bytes and copies everything else
 * unchanged.
 */
#include "web/percent_encoding.hpp"

#include <array>
#include <cstdint>

namespace qm::web {
namespace {

// One bit per encode set.
constexpr std::uint8_t bit(EncodeSet set) {
  // form_urlencoded is enumerator 7, so the eight sets need bits 0 to 7 and fit in one uint8_t.
  return std::uint8_t(1u << static_cast<unsigned>(set));
}

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    // Covers enumerators 0 through form_urlencoded and relies on the enum values being consecutive
    // from 0.
    for (unsigned set = 0; set <= unsigned(EncodeSet::form_urlencoded); ++set) {
      if (encode_set_contains(EncodeSet(set), static_cast<unsigned char>(c))) {
        t[c] |= bit(EncodeSet(set));
      }
    }
  }
  return t;
}

constexpr std::array<std::uint8_t, 256> table = make_table();
constexpr char hex_digits[] = "0123456789ABCDEF";

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) noexcept {
  return table[byte] & bit(set);
}

bool percent_encode_append(std::string_view input, EncodeSet set, std::string& out,
                           bool space_as_plus) {
  const std::uint8_t mask = bit(set);
  bool encoded = false;
  std::size_t run = 0;  // start of the pending run of bytes copied as they are
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    // A byte outside the set only extends the pending run; it is copied later together with its
    // neighbours.
    if (!(table[c] & mask)) continue;
    // Flushes the pending run before the escape. For "a b" with the query set, i=1 appends "a",
    // sets run to 2 and then "%20"; the final append adds "b", giving "a%20b".
    out.append(input.data() + run, i - run);
    run = i + 1;
    encoded = true;
    if (space_as_plus && c == ' ') {
      out.push_back('+');
      continue;
    }
    // The high and low nibbles index the digit string; ' ' (0x20) gives '%', '2', '0'.
    const char triple[3] = {'%', hex_digits[c >> 4], hex_digits[c & 15]};
    out.append(triple, 3);
  }
  // Copies the trailing run. When nothing was encoded, this single append copies the whole input.
  out.append(input.data() + run, input.size() - run);
  return encoded;
}

std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus) {
  std::string out;
  // The output is never shorter than the input, so its size is a lower bound for the buffer.
  out.reserve(input.size());
  percent_encode_append(input, set, out, space_as_plus);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // An escape needs two more characters after '%'. Otherwise the '%' falls through and is copied
    // as it is.
    if (input[i] == '%' && i + 2 < input.size()) {
      const int hi = hex_value(input[i + 1]);
      const int lo = hex_value(input[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // Upper- and lower-case digits are both accepted; "%2f" gives 2*16+15 = 47, which is '/'.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    // Malformed escapes such as "%zz" are copied character by character.
    out.push_back(input[i]);
  }
  return out;
}

}  // namespace qm::web
