/*
 * Copies valid UTF-8 sequences through unchanged; on a bad byte or a NUL it writes U+FFFD and
 * resumes one byte later, so two stray bytes give two replacements.
 */
#include "bridge/page_text.hpp"

#include "web/utf8.hpp"

namespace qm::bridge {

std::string page_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const web::Utf8Char c = web::next_utf8(text);
    if (!c.valid || c.code_point == 0) {
      out += "\xEF\xBF\xBD";
      text.remove_prefix(1);
    } else {
      out += text.substr(0, c.length);
      text.remove_prefix(c.length);
    }
  }
  return out;
}

}  // namespace qm::bridge
