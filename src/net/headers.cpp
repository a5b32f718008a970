/*
 * Validates header names and values, and keeps a header list whose names are lower case; a name
 * appears at most once when headers are added only through set_header.
 */
#include "net/headers.hpp"

#include <algorithm>

#include "web/ascii.hpp"

namespace qm::net {

namespace {

bool token_char(char c) {
  if (web::is_ascii_alnum(c)) return true;
  // Besides letters and digits, these are the HTTP token characters.
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

bool valid_header_name(std::string_view name) noexcept {
  return !name.empty() && std::ranges::all_of(name, token_char);
}

bool valid_header_value(std::string_view value) noexcept {
  return std::ranges::all_of(value, [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    // Tab, printable ASCII and bytes from 0x80 pass, while CR, LF, NUL and DEL fail. So "a\r\nb"
    // is refused and a value cannot begin another header line. An empty value passes.
    return c == '\t' || (c >= 0x20 && c != 0x7f);
  });
}

std::expected<void, std::string> set_header(Headers& headers, std::string_view name,
                                            std::string_view value) {
  if (!valid_header_name(name)) return std::unexpected(std::string("invalid HTTP header name"));
  if (!valid_header_value(value))
    return std::unexpected(std::string("failed to parse header value"));
  std::string key = web::ascii_lowercase(name);
  auto it = std::ranges::find(headers, key, &Headers::value_type::first);
  // A replaced header keeps its original position in the list.
  if (it != headers.end()) {
    it->second = std::string(value);
  } else {
    headers.emplace_back(std::move(key), std::string(value));
  }
  return {};
}

bool has_header(const Headers& headers, std::string_view name) {
  // Finds only entries stored in lower case, the form set_header writes.
  const std::string key = web::ascii_lowercase(name);
  return std::ranges::any_of(headers, [&](const auto& h) { return h.first == key; });
}

}  // namespace qm::net
