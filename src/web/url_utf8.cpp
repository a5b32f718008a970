/*
 * Validates and repairs UTF-8 by walking the input with next_utf8, which gives each sequence's
 * validity and length. Sanitising copies valid sequences and emits U+FFFD for each invalid one.
 */
#include "web/url_utf8.hpp"

#include "web/utf8.hpp"

namespace qm::web {

bool is_valid_utf8(std::string_view in) noexcept {
  while (!in.empty()) {
    // ASCII bytes are skipped without decoding.
    if (static_cast<unsigned char>(in.front()) < 0x80) {
      in.remove_prefix(1);
      continue;
    }
    const Utf8Char c = next_utf8(in);
    if (!c.valid) return false;
    in.remove_prefix(c.length);
  }
  return true;
}

std::string utf8_sanitize(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  while (!in.empty()) {
    const Utf8Char c = next_utf8(in);
    if (c.valid) {
      out.append(in.substr(0, c.length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    in.remove_prefix(c.length);
  }
  return out;
}

}  // namespace qm::web
