// The standard's IPv6 parser and serialiser.
#include <optional>

#include "web/url_host.hpp"

namespace qm::web {
namespace {

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

}  // namespace

std::expected<Ipv6Address, UrlFailure> parse_ipv6(std::string_view input) {
  const auto fail = std::unexpected(UrlFailure::invalid_ipv6);
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = input.size();
  // Reads '\0' past the end, so look-ahead such as at(p + 1) needs no bounds check of its own.
  auto at = [&](std::size_t i) { return i < n ? input[i] : '\0'; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail;
    p += 2;
    // A leading "::" is taken whole; for "::1" the 1 goes into piece 1 with compress at 1, and the
    // shift at the end moves it to piece 7.
    compress = ++piece_index;
  }
  while (p < n) {
    if (piece_index == 8) return fail;
    if (input[p] == ':') {
      // A second "::" fails.
      if (compress) return fail;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits per piece; a fifth digit is then neither ':' nor '.', so it fails
    // below.
    while (length < 4 && p < n && hex_value(input[p]) >= 0) {
      value = value * 16 + unsigned(hex_value(input[p]));
      ++p;
      ++length;
    }
    if (p < n && input[p] == '.') {
      if (length == 0) return fail;
      // Goes back to the start of the piece just read as hex so it is read again as a decimal IPv4
      // part; those four numbers fill two pieces, hence the limit of index 6.
      p -= length;
      if (piece_index > 6) return fail;
      int numbers_seen = 0;
      while (p < n) {
        int piece = -1;
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail;
          }
        }
        if (!is_digit(at(p))) return fail;
        while (p < n && is_digit(input[p])) {
          const int number = input[p] - '0';
          if (piece == -1) {
            piece = number;
          } else if (piece == 0) {
            return fail;
          } else {
            piece = piece * 10 + number;
          }
          if (piece > 255) return fail;
          ++p;
        }
        // Each pair of decimal numbers forms one piece: "1.2" gives 0x0102.
        address[piece_index] = std::uint16_t(address[piece_index] * 0x100 + piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return fail;
      break;
    }
    if (p < n && input[p] == ':') {
      ++p;
      // A single ':' at the end fails.
      if (p == n) return fail;
    } else if (p < n) {
      return fail;
    }
    address[piece_index] = std::uint16_t(value);
    ++piece_index;
  }
  if (compress) {
    // The pieces written after the compress point are moved to the end, last first, leaving zeros
    // in between.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return fail;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of two or more zero pieces is compressed.
  int compress = -1;
  // Starting at 1 makes only runs of two or more count, and the strict comparison keeps the first
  // of equally long runs.
  int best = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out;
  out.reserve(39);
  constexpr char digits[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    if (i == compress) {
      // At the start both colons are written; elsewhere the previous piece's ':' is the first of
      // the pair, so 1,0,0,0,0,0,0,1 gives "1::1".
      out += i == 0 ? "::" : ":";
      i += best - 1;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 15;
      // Leading zero digits are dropped but the last digit always prints, so 0 gives "0" and
      // 0x00ab gives "ab".
      if (digit || started || shift == 0) {
        out.push_back(digits[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  return out;
}

}  // namespace qm::web
