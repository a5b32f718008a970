#pragma once
// Code-point helpers shared by the regexp engine, URL Pattern and the globs. Text arrives as
// UTF-8; an ill-formed sequence decodes to U+FFFD, as a USVString conversion would.

#include <string>
#include <string_view>

namespace qm::web::unicode {

std::u32string to_utf32(std::string_view utf8);
std::string to_utf8(std::u32string_view text);

// Simple case folding (Unicode CaseFolding.txt, statuses C and S).
char32_t simple_fold(char32_t c) noexcept;

bool is_id_start(char32_t c) noexcept;
bool is_id_continue(char32_t c) noexcept;

inline bool is_ascii(char32_t c) noexcept {
  return c < 0x80;
}
inline bool is_ascii_digit(char32_t c) noexcept {
  return c >= U'0' && c <= U'9';
}
inline bool is_ascii_hex_digit(char32_t c) noexcept {
  return is_ascii_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
inline int hex_value(char32_t c) noexcept {
  if (is_ascii_digit(c)) return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  return static_cast<int>(c - U'A' + 10);
}

}  // namespace qm::web::unicode
