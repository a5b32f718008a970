#include "web/url_utf8.hpp"

namespace qm::web {
namespace {

// Length of the well-formed sequence at in[i], or 0 (Unicode's table of well-formed UTF-8).
std::size_t sequence_length(std::string_view in, std::size_t i, std::size_t& consumed) noexcept {
  const auto c = static_cast<unsigned char>(in[i]);
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xbf;
  if (c < 0x80) {
    consumed = 1;
    return 1;
  } else if (c >= 0xc2 && c <= 0xdf) {
    need = 1;
  } else if (c >= 0xe0 && c <= 0xef) {
    need = 2;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    need = 3;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    consumed = 1;
    return 0;
  }
  std::size_t j = i + 1;
  std::size_t got = 0;
  while (got < need && j < in.size()) {
    const auto d = static_cast<unsigned char>(in[j]);
    if (d < lo || d > hi) break;
    lo = 0x80;
    hi = 0xbf;
    ++j;
    ++got;
  }
  consumed = j - i;
  return got == need ? consumed : 0;
}

}  // namespace

bool is_valid_utf8(std::string_view in) noexcept {
  std::size_t i = 0;
  while (i < in.size()) {
    if (static_cast<unsigned char>(in[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t consumed = 0;
    if (sequence_length(in, i, consumed) == 0) return false;
    i += consumed;
  }
  return true;
}

std::string utf8_sanitize(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    std::size_t consumed = 0;
    if (sequence_length(in, i, consumed)) {
      out.append(in.data() + i, consumed);
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += consumed;
  }
  return out;
}

}  // namespace qm::web
