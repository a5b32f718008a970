#pragma once
// Base64 with the standard alphabet and '=' padding. The decoder accepts only the canonical
// form: padding required, no other characters, and no set bits left over in the last symbol.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::web {

std::string encode_base64(std::span<const std::uint8_t> bytes);
std::string encode_base64(std::string_view bytes);

// Failure texts: "Invalid symbol {byte}, offset {offset}.", "Invalid input length: {length}",
// "Invalid last symbol {byte}, offset {offset}.", "Invalid padding".
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

}  // namespace qm::web
