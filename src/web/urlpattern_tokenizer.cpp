/*
 * Splits pattern text into tokens in one left-to-right pass. index_ marks where the current token
 * starts and next_index_ is the read position. Each add records a token at index_ and moves index_
 * past it, which is how the run loop advances. Names and regexp groups scan ahead from the code
 * point after ':' or '('. The strict policy stops at the first error; the lenient one records the
 * bad span as an invalid-char token and resumes at its end.
 */
#include "web/urlpattern_tokenizer.hpp"

#include <optional>

#include "web/regex_unicode.hpp"

namespace qm::web::urlpattern {
namespace {

class Tokenizer {
 public:
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  std::expected<std::vector<Token>, std::string> run() {
    while (index_ < input_.size()) {
      seek_and_get_next(index_);
      if (code_point_ == U'*') {
        add_default_position_and_length(TokenType::asterisk);
      } else if (code_point_ == U'+' || code_point_ == U'?') {
        add_default_position_and_length(TokenType::other_modifier);
      } else if (code_point_ == U'\\') {
        // A trailing backslash has nothing to escape. Otherwise the token's index is the
        // backslash, but its value is only the escaped code point.
        if (index_ == input_.size() - 1) {
          error(next_index_, index_, "a pattern cannot end with a backslash");
        } else {
          const std::size_t escaped_index = next_index_;
          get_next();
          add_default_length(TokenType::escaped_char, next_index_, escaped_index);
        }
      } else if (code_point_ == U'{') {
        add_default_position_and_length(TokenType::open);
      } else if (code_point_ == U'}') {
        add_default_position_and_length(TokenType::close);
      } else if (code_point_ == U':') {
        name();
      } else if (code_point_ == U'(') {
        regexp();
      } else {
        add_default_position_and_length(TokenType::character);
      }
      if (error_) return std::unexpected(*error_);
    }
    // The end token sits at the input length and has an empty value.
    add_default_length(TokenType::end, index_, index_);
    return std::move(tokens_);
  }

 private:
  void get_next() { code_point_ = input_[next_index_++]; }
  void seek_and_get_next(std::size_t index) {
    next_index_ = index;
    get_next();
  }

  void add(TokenType type, std::size_t next_position, std::size_t value_position,
           std::size_t value_length) {
    // The token index is where its syntax starts, e.g. the ':' or '(', while its value may begin
    // later.
    tokens_.push_back({type, index_, std::u32string(input_.substr(value_position, value_length))});
    index_ = next_position;
  }
  void add_default_length(TokenType type, std::size_t next_position, std::size_t value_position) {
    add(type, next_position, value_position, next_position - value_position);
  }
  void add_default_position_and_length(TokenType type) {
    add_default_length(type, next_index_, index_);
  }

  void error(std::size_t next_position, std::size_t value_position, const char* what) {
    if (policy_ == TokenizePolicy::strict) {
      error_ =
          std::string("invalid pattern: ") + what + " (at " + std::to_string(value_position) + ")";
      return;
    }
    add_default_length(TokenType::invalid_char, next_position, value_position);
  }

  // Reads name code points after the colon, testing the first as a start character: in ":id/x" the
  // value is "id" and index_ moves to the '/'. A colon with no valid name after it is an error.
  void name() {
    std::size_t position = next_index_;
    const std::size_t start = position;
    while (position < input_.size()) {
      seek_and_get_next(position);
      if (!is_valid_name_code_point(code_point_, position == start)) break;
      position = next_index_;
    }
    if (position <= start) {
      error(start, index_, "a ':' must be followed by a name");
      return;
    }
    add_default_length(TokenType::name, position, start);
  }

  // Scans to the matching ')' while tracking nesting, allowing only ASCII. For "(a(?:b))",
  // position ends just past the last ')' and the value is "a(?:b)", with length 8 - 1 - 1 = 6.
  void regexp() {
    std::size_t depth = 1;
    std::size_t position = next_index_;
    const std::size_t start = position;
    while (position < input_.size()) {
      seek_and_get_next(position);
      if (!unicode::is_ascii(code_point_)) {
        return error(start, index_, "a regexp group must be ASCII");
      }
      if (position == start && code_point_ == U'?') {
        return error(start, index_, "a regexp group cannot start with '?'");
      }
      // An escaped code point is skipped together with its backslash, so "\)" does not close the
      // group.
      if (code_point_ == U'\\') {
        if (position == input_.size() - 1) {
          return error(start, index_, "a regexp group cannot end with a backslash");
        }
        get_next();
        if (!unicode::is_ascii(code_point_)) {
          return error(start, index_, "a regexp group must be ASCII");
        }
        position = next_index_;
        continue;
      }
      if (code_point_ == U')') {
        if (--depth == 0) {
          position = next_index_;
          break;
        }
      } else if (code_point_ == U'(') {
        ++depth;
        if (position == input_.size() - 1) {
          return error(start, index_, "unbalanced regexp group");
        }
        // The code point after a nested '(' is only peeked; restoring next_index_ lets the '?' be
        // scanned on the next pass.
        const std::size_t temporary = next_index_;
        get_next();
        if (code_point_ != U'?') {
          return error(start, index_, "capturing groups are not allowed inside a regexp group");
        }
        next_index_ = temporary;
      }
      position = next_index_;
    }
    if (depth != 0) return error(start, index_, "unbalanced regexp group");
    const std::size_t length = position - start - 1;
    if (length == 0) return error(start, index_, "empty regexp group");
    add(TokenType::regexp, position, start, length);
  }

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
  std::optional<std::string> error_;
};

}  // namespace

// '$' and '_' are always allowed. Otherwise the first code point must be an identifier start, and
// later ones an identifier continue or the zero-width non-joiner or joiner.
bool is_valid_name_code_point(char32_t c, bool first) noexcept {
  if (c == U'$' || c == U'_') return true;
  if (first) return unicode::is_id_start(c);
  return unicode::is_id_continue(c) || c == 0x200C || c == 0x200D;
}

std::expected<std::vector<Token>, std::string> tokenize(std::u32string_view input,
                                                        TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace qm::web::urlpattern
