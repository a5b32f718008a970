#pragma once
// The one UTF-8 decoder. Well-formed means Unicode's table of well-formed byte sequences: no
// overlong forms, no surrogates, nothing above U+10FFFF. Header-only and free of ICU, so the
// Windows layer (which cross-compiles without it) and the build tools use it too.

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::web {

struct Utf8Char {
  char32_t code_point;  // U+FFFD when the sequence is ill-formed
  std::size_t length;   // bytes read: the character, or the maximal ill-formed subpart (>= 1)
  bool valid;
};

// Decodes the character at the start of text, which is not empty. An ill-formed sequence
// covers its maximal subpart, so one U+FFFD per subpart is Unicode's recommended replacement.
constexpr Utf8Char next_utf8(std::string_view text) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t c = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {U'\uFFFD', 1, false};
  }
  std::size_t used = 1;
  for (; used < length && used < text.size(); ++used) {
    const unsigned char b = byte(used);
    if (b < low || b > high) break;
    c = (c << 6) | (b & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  if (used < length) return {U'\uFFFD', used, false};
  return {c, length, true};
}

// Appends c as UTF-8; a surrogate or a value above U+10FFFF, which have no encoding, becomes
// U+FFFD.
inline void append_utf8(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = U'\uFFFD';
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace qm::web
