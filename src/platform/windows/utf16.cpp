/*
 * Converts UTF-8 to UTF-16 by decoding one code point at a time with next_utf8 and writing one or
 * two UTF-16 units for each.
 */
#include "platform/windows/utf16.hpp"

#include <cstdint>

#include "web/utf8.hpp"

namespace qm::platform::windows {

namespace {

void append_code_point(std::u16string& out, std::uint32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // U+1F600 becomes 0xF600 here, then the units 0xD83D and 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

std::u16string to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  // A broken sequence's longest valid prefix becomes one U+FFFD.
  while (!utf8.empty()) {
    const web::Utf8Char c = web::next_utf8(utf8);
    append_code_point(out, c.code_point);
    utf8.remove_prefix(c.length);
  }
  return out;
}

}  // namespace qm::platform::windows
