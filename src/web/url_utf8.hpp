#pragma once
// UTF-8 checks for URL input: ill-formed sequences become U+FFFD, as decoding does.

#include <string>
#include <string_view>

namespace qm::web {

bool is_valid_utf8(std::string_view input) noexcept;
// Replaces each maximal ill-formed subsequence by U+FFFD.
std::string utf8_sanitize(std::string_view input);

}  // namespace qm::web
