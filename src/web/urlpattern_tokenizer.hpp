#pragma once
// URL Pattern tokenizer: pattern text (as code points) to the standard's token list.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qm::web::urlpattern {

enum class TokenType : std::uint8_t {
  open,            // "{"
  close,           // "}"
  regexp,          // "(...)", value without the parentheses
  name,            // ":name", value without the colon
  character,       // any other code point
  escaped_char,    // "\x", value without the backslash
  other_modifier,  // "?" or "+"
  asterisk,        // "*"
  end,
  invalid_char,  // lenient policy only
};

struct Token {
  TokenType type = TokenType::end;
  std::size_t index = 0;  // code-point offset in the input
  std::u32string value;
};

// Strict reports the first tokenizing error; lenient turns it into an invalid-char token.
enum class TokenizePolicy : std::uint8_t { strict, lenient };

std::expected<std::vector<Token>, std::string> tokenize(std::u32string_view input,
                                                        TokenizePolicy policy);

bool is_valid_name_code_point(char32_t c, bool first) noexcept;

}  // namespace qm::web::urlpattern
