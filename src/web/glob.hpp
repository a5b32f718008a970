#pragma once
// Shell-style globs: window and webview labels, and the opener's URL and path scopes.
// `?` one character, `*` any run, `**` any run of whole path components, `[abc]`, `[a-z]` and
// `[!a-z]` one character of (or outside) a set. A pattern matches the whole text.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qm::web {

struct GlobError {
  std::size_t position = 0;  // in code points from the start of the pattern
  std::string_view reason;
  // "Pattern syntax error near position N: " + reason
  std::string message() const;
};

inline constexpr std::string_view kGlobRecursiveWildcards =
    "recursive wildcards must form a single path component";
inline constexpr std::string_view kGlobWildcards =
    "wildcards are either regular `*` or recursive `**`";
inline constexpr std::string_view kGlobInvalidRange = "invalid range pattern";

enum class GlobSeparators : std::uint8_t {
  slash,                // "/" only
  slash_and_backslash,  // "/" and "\", which then also match each other (Windows paths)
#ifdef _WIN32
  native = slash_and_backslash,
#else
  native = slash,
#endif
};

struct GlobMatchOptions {
  bool case_sensitive = true;                // false: letters match either case (simple folding)
  bool require_literal_separator = false;    // `*`, `?` and sets never match a separator
  bool require_literal_leading_dot = false;  // a leading "." of a name only matches "."
};

class Glob {
 public:
  static std::expected<Glob, GlobError> compile(std::string_view pattern,
                                                GlobSeparators separators = GlobSeparators::native);

  bool matches(std::string_view text, GlobMatchOptions options = {}) const;
  const std::string& text() const noexcept { return text_; }

 private:
  enum class TokenKind : std::uint8_t {
    literal,
    any_char,
    any_sequence,
    any_recursive,
    within,
    except
  };
  struct Range {
    char32_t first;
    char32_t last;
  };
  struct Token {
    TokenKind kind;
    char32_t ch = 0;
    std::vector<Range> ranges;  // within / except
  };
  enum class Outcome : std::uint8_t { match, sub_pattern_mismatch, entire_pattern_mismatch };

  bool is_separator(char32_t c) const noexcept;
  bool chars_equal(char32_t a, char32_t b, bool case_sensitive) const noexcept;
  bool in_ranges(const std::vector<Range>& ranges, char32_t c, bool case_sensitive) const noexcept;
  // Remembers (token, remaining length, follows separator) states known not to match, so
  // patterns with several `*` stay polynomial.
  struct Memo {
    std::size_t stride = 0;
    std::vector<bool> failed;
  };
  Outcome match_from(bool follows_separator, std::u32string_view text, std::size_t token,
                     const GlobMatchOptions& options, Memo* memo) const;
  Outcome match_tokens(bool follows_separator, std::u32string_view text, std::size_t token,
                       const GlobMatchOptions& options, Memo* memo) const;

  std::string text_;
  std::vector<Token> tokens_;
  GlobSeparators separators_ = GlobSeparators::native;
};

}  // namespace qm::web
