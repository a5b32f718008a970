#pragma once
// Texts on their way to a page travel as C strings that must be UTF-8: a NUL would cut the
// rest of the text off, and a broken sequence would lose the whole message.
#include <string>
#include <string_view>

namespace qm::bridge {

// text with each NUL and each byte that starts no valid UTF-8 sequence replaced by U+FFFD.
std::string page_text(std::string_view text);

}  // namespace qm::bridge
