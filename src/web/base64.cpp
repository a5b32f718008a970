/*
 * Encodes bytes as standard Base64 with padding and decodes only the canonical form. Decoding
 * takes every complete group before the last as four plain symbols. It then checks the final group
 * for its symbols, the position and count of its padding, and any leftover bits, so each failure
 * names the first offending byte and its offset.
 */
#include "web/base64.hpp"

#include <array>

namespace qm::web {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNoSymbol = 0xFF;

// Maps every byte to its six-bit value, or to kNoSymbol for bytes outside the alphabet, '='
// included.
constexpr std::array<std::uint8_t, 256> make_values() {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNoSymbol);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  return values;
}
constexpr auto kValues = make_values();

std::uint8_t value_of(char c) {
  return kValues[static_cast<unsigned char>(c)];
}

std::string invalid_symbol(char c, std::size_t offset) {
  return "Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " +
         std::to_string(offset) + ".";
}

}  // namespace

std::string encode_base64(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(group >> shift) & 0x3F];
  }
  std::size_t left = bytes.size() - i;
  // One leftover byte gives two symbols and "==", and two leftover bytes give three symbols and
  // "=".
  if (left > 0) {
    std::uint32_t group = bytes[i] << 16;
    if (left == 2) group |= bytes[i + 1] << 8;
    out += kAlphabet[(group >> 18) & 0x3F];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += left == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

std::string encode_base64(std::string_view bytes) {
  return encode_base64(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
  const std::size_t n = text.size();
  const std::size_t rem = n % 4;
  // A stray final character (typically a line end) is named before anything else.
  if (rem == 1 && text.back() != '=' && value_of(text.back()) == kNoSymbol)
    return std::unexpected(invalid_symbol(text.back(), n - 1));

  // Every complete group but the last is plain symbols; the last group may carry padding.
  const std::size_t body_end = rem != 0 ? n - rem : (n >= 4 ? n - 4 : 0);
  // Examples of body_end: n = 8 gives 4, leaving the final group to the checks below; n = 6 gives
  // 4; n = 3 and n = 0 give 0.
  std::vector<std::uint8_t> out;
  out.reserve(n / 4 * 3 + 3);
  for (std::size_t i = 0; i < body_end; i += 4) {
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      std::uint8_t v = value_of(text[i + k]);
      if (v == kNoSymbol) return std::unexpected(invalid_symbol(text[i + k], i + k));
      group = (group << 6) | v;
    }
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    out.push_back(static_cast<std::uint8_t>(group >> 8));
    out.push_back(static_cast<std::uint8_t>(group));
  }

  std::uint32_t group = 0;
  std::size_t symbols = 0;
  std::size_t pads = 0;
  std::size_t first_pad = 0;
  char last_symbol = 0;
  for (std::size_t i = body_end; i < n; ++i) {
    char c = text[i];
    if (c == '=') {
      // Padding may only follow at least two symbols of the group.
      if (i - body_end < 2) return std::unexpected(invalid_symbol(c, i));
      if (pads++ == 0) first_pad = i;
      continue;
    }
    // A symbol after padding is reported at the first '=', so "QQ=A" fails at offset 2.
    if (pads > 0) return std::unexpected(invalid_symbol('=', first_pad));
    std::uint8_t v = value_of(c);
    if (v == kNoSymbol) return std::unexpected(invalid_symbol(c, i));
    group = (group << 6) | v;
    ++symbols;
    last_symbol = c;
  }
  // With fewer than two symbols the last group holds no whole byte; the reported length counts
  // symbols only and leaves out padding.
  if (n > 0 && symbols < 2)
    return std::unexpected("Invalid input length: " + std::to_string(body_end + symbols));
  // Padding is required: "QQ" has two symbols and no pads and fails here, while "QQ==" passes.
  if ((symbols + pads) % 4 != 0) return std::unexpected(std::string("Invalid padding"));

  // Two symbols carry 12 bits, one byte and 4 spare bits; three carry 18 bits, two bytes and 2
  // spare; four carry 24 bits with none spare. Spare bits must be zero, so "QR==" is refused while
  // "QQ==" decodes.
  const std::size_t bytes = symbols * 6 / 8;
  const std::size_t spare_bits = symbols * 6 - bytes * 8;
  if ((group & ((1u << spare_bits) - 1)) != 0) {
    std::string message = "Invalid last symbol " +
                          std::to_string(static_cast<unsigned char>(last_symbol)) + ", offset " +
                          std::to_string(body_end + symbols - 1) + ".";
    return std::unexpected(message);
  }
  group >>= spare_bits;
  // Bytes are emitted high byte first, after the spare bits are shifted out.
  for (std::size_t k = bytes; k > 0; --k)
    out.push_back(static_cast<std::uint8_t>(group >> ((k - 1) * 8)));
  return out;
}

}  // namespace qm::web
