/*
 * Converts between UTF-8 and UTF-32 with the shared UTF-8 helpers, and answers case-folding and
 * identifier questions through ICU character properties. ASCII folding takes a fast path that
 * skips ICU.
 */
#include "web/regex_unicode.hpp"

#include <unicode/uchar.h>

#include "web/ascii.hpp"
#include "web/utf8.hpp"

namespace qm::web::unicode {

std::u32string to_utf32(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const Utf8Char c = next_utf8(utf8);
    out.push_back(c.code_point);
    utf8.remove_prefix(c.length);
  }
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

char32_t simple_fold(char32_t c) noexcept {
  // Among ASCII characters, simple folding changes only A-Z to a-z, so this path needs no ICU
  // call.
  if (c < 0x80) return ascii_lower(c);
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

bool is_id_start(char32_t c) noexcept {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
}

bool is_id_continue(char32_t c) noexcept {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

}  // namespace qm::web::unicode
