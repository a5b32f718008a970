#pragma once
// Request headers: an ordered list of name/value pairs, names kept in lower case, a later value
// replacing an earlier one of the same name.
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

// A header name is a non-empty HTTP token.
bool valid_header_name(std::string_view name) noexcept;
// A header value has no control characters other than tab (bytes from 0x80 are allowed).
bool valid_header_value(std::string_view value) noexcept;

// Validates and sets one header, replacing any earlier one of the same (case-insensitive) name.
// Fails with "invalid HTTP header name" or "failed to parse header value".
std::expected<void, std::string> set_header(Headers& headers, std::string_view name,
                                            std::string_view value);

// Whether a header of this (case-insensitive) name is present.
bool has_header(const Headers& headers, std::string_view name);

}  // namespace qm::net
