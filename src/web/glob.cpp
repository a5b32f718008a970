/*
 * Compiles a glob pattern once into a token list, then matches text against it by backtracking.
 * compile turns the UTF-32 pattern into literals, ?, *, ** and bracket sets, and refuses malformed
 * stars and brackets with a position. matches walks the tokens, letting each star try every split
 * of the text, while the separator and leading-dot options limit what wildcards may consume.
 * Patterns with two or more stars share a memo of failed states to bound the work.
 */
#include "web/glob.hpp"

#include <algorithm>

#include "web/ascii.hpp"
#include "web/regex_unicode.hpp"

namespace qm::web {

std::string GlobError::message() const {
  return "Pattern syntax error near position " + std::to_string(position) + ": " +
         std::string(reason);
}

bool Glob::is_separator(char32_t c) const noexcept {
  return c == U'/' || (c == U'\\' && separators_ == GlobSeparators::slash_and_backslash);
}

// Works on code points, so a multi-byte UTF-8 character is one token and a single ? matches it.
std::expected<Glob, GlobError> Glob::compile(std::string_view pattern, GlobSeparators separators) {
  Glob glob;
  glob.text_ = pattern;
  glob.separators_ = separators;
  const std::u32string chars = unicode::to_utf32(pattern);
  const std::size_t n = chars.size();
  std::vector<Token>& tokens = glob.tokens_;

  // Bracket contents: "a-z" is a range, anything else a single character; "]" right after
  // the opening "[" (or "[!") belongs to the set.
  auto parse_set = [](std::u32string_view s) {
    // "a-z" needs a third character, so a trailing '-', as in "[a-]", is a plain member.
    std::vector<Range> ranges;
    for (std::size_t i = 0; i < s.size();) {
      if (i + 3 <= s.size() && s[i + 1] == U'-') {
        ranges.push_back({s[i], s[i + 2]});
        i += 3;
      } else {
        ranges.push_back({s[i], s[i]});
        ++i;
      }
    }
    return ranges;
  };

  std::size_t i = 0;
  while (i < n) {
    const char32_t c = chars[i];
    if (c == U'?') {
      tokens.push_back({TokenKind::any_char});
      ++i;
    } else if (c == U'*') {
      const std::size_t start = i;
      while (i < n && chars[i] == U'*') ++i;
      const std::size_t count = i - start;
      // Three or more stars are refused at the third, so "a***" fails at position 3.
      if (count > 2) return std::unexpected(GlobError{start + 2, kGlobWildcards});
      if (count == 1) {
        tokens.push_back({TokenKind::any_sequence});
        continue;
      }
      // "**" must be a whole component: at the start or after a separator, and at the end or
      // before one (which it absorbs).
      if (start != 0 && !glob.is_separator(chars[start - 1])) {
        return std::unexpected(GlobError{start - 1, kGlobRecursiveWildcards});
      }
      if (i < n && glob.is_separator(chars[i])) {
        ++i;
      } else if (i != n) {
        return std::unexpected(GlobError{i, kGlobRecursiveWildcards});
      }
      if (tokens.empty() || tokens.back().kind != TokenKind::any_recursive) {
        tokens.push_back({TokenKind::any_recursive});
      }
    } else if (c == U'[') {
      const std::u32string_view rest(chars);
      // The closing bracket is sought from the second character after "[" or "[!", so "[]a]" is
      // the set of ] and a, and a set is never empty; an unclosed bracket is an error at the "[".
      if (i + 4 <= n && chars[i + 1] == U'!') {
        const std::size_t close = rest.find(U']', i + 3);
        if (close != std::u32string_view::npos) {
          tokens.push_back({TokenKind::except, 0, parse_set(rest.substr(i + 2, close - i - 2))});
          i = close + 1;
          continue;
        }
      } else if (i + 3 <= n && chars[i + 1] != U'!') {
        const std::size_t close = rest.find(U']', i + 2);
        if (close != std::u32string_view::npos) {
          tokens.push_back({TokenKind::within, 0, parse_set(rest.substr(i + 1, close - i - 1))});
          i = close + 1;
          continue;
        }
      }
      return std::unexpected(GlobError{i, kGlobInvalidRange});
    } else {
      tokens.push_back({TokenKind::literal, c});
      ++i;
    }
  }
  return glob;
}

bool Glob::chars_equal(char32_t a, char32_t b, bool case_sensitive) const noexcept {
  // Under slash_and_backslash either separator matches the other, so "a/b" matches "a\b".
  if (separators_ == GlobSeparators::slash_and_backslash && is_separator(a) && is_separator(b)) {
    return true;
  }
  // Letter case beyond ASCII too: file systems that ignore case ignore it for "É" as for "E".
  if (!case_sensitive) return unicode::simple_fold(a) == unicode::simple_fold(b);
  return a == b;
}

bool Glob::in_ranges(const std::vector<Range>& ranges, char32_t c,
                     bool case_sensitive) const noexcept {
  auto is_letter = [](char32_t x) { return (x >= U'a' && x <= U'z') || (x >= U'A' && x <= U'Z'); };
  for (const Range& r : ranges) {
    if (r.first == r.last) {
      if (chars_equal(c, r.first, case_sensitive)) return true;
      continue;
    }
    // Case-blind ranges only when both ends are ASCII letters.
    if (!case_sensitive && unicode::is_ascii(c) && is_letter(r.first) && is_letter(r.last)) {
      const char32_t lc = ascii_lower(c);
      if (lc >= ascii_lower(r.first) && lc <= ascii_lower(r.last)) return true;
    }
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

Glob::Outcome Glob::match_from(bool follows_separator, std::u32string_view text, std::size_t token,
                               const GlobMatchOptions& options, Memo* memo) const {
  // A state is the token index, the amount of text left and whether that text follows a separator;
  // failed has room for every token index up to tokens_.size(). Only sub-pattern mismatches are
  // stored, because an entire-pattern mismatch already ends the whole search.
  const std::size_t state =
      memo ? (token * memo->stride + text.size()) * 2 + (follows_separator ? 1 : 0) : 0;
  if (memo && memo->failed[state]) return Outcome::sub_pattern_mismatch;
  const Outcome outcome = match_tokens(follows_separator, text, token, options, memo);
  if (memo && outcome == Outcome::sub_pattern_mismatch) memo->failed[state] = true;
  return outcome;
}

Glob::Outcome Glob::match_tokens(bool follows_separator, std::u32string_view text,
                                 std::size_t token, const GlobMatchOptions& options,
                                 Memo* memo) const {
  for (std::size_t t = token; t < tokens_.size(); ++t) {
    const Token& tok = tokens_[t];
    if (tok.kind == TokenKind::any_sequence || tok.kind == TokenKind::any_recursive) {
      // Try the rest of the pattern after consuming 0, 1, 2, ... characters.
      Outcome m = match_from(follows_separator, text, t + 1, options, memo);
      if (m != Outcome::sub_pattern_mismatch) return m;
      while (!text.empty()) {
        const char32_t c = text.front();
        text.remove_prefix(1);
        // A wildcard may not swallow a dot that starts a name when leading dots must be literal.
        if (follows_separator && options.require_literal_leading_dot && c == U'.') {
          return Outcome::sub_pattern_mismatch;
        }
        follows_separator = is_separator(c);
        if (tok.kind == TokenKind::any_recursive && !follows_separator) continue;
        if (tok.kind == TokenKind::any_sequence && options.require_literal_separator &&
            follows_separator) {
          return Outcome::sub_pattern_mismatch;
        }
        m = match_from(follows_separator, text, t + 1, options, memo);
        if (m != Outcome::sub_pattern_mismatch) return m;
      }
      // The text ran out; the remaining tokens decide (a trailing "**" after a name that
      // was skipped without a try still matches here).
      continue;
    }
    // Running out of text before a non-wildcard token is final: any earlier wildcard could only
    // leave less text, so every retry is cut off.
    if (text.empty()) return Outcome::entire_pattern_mismatch;
    const char32_t c = text.front();
    text.remove_prefix(1);
    const bool sep = is_separator(c);
    bool ok = false;
    // Under these options only a literal token may match a separator or a leading dot; ?, sets and
    // exclusions never do.
    if (tok.kind != TokenKind::literal &&
        ((options.require_literal_separator && sep) ||
         (follows_separator && options.require_literal_leading_dot && c == U'.'))) {
      ok = false;
    } else {
      switch (tok.kind) {
        case TokenKind::any_char:
          ok = true;
          break;
        case TokenKind::within:
          ok = in_ranges(tok.ranges, c, options.case_sensitive);
          break;
        case TokenKind::except:
          ok = !in_ranges(tok.ranges, c, options.case_sensitive);
          break;
        case TokenKind::literal:
          ok = chars_equal(c, tok.ch, options.case_sensitive);
          break;
        default:
          break;
      }
    }
    if (!ok) return Outcome::sub_pattern_mismatch;
    follows_separator = sep;
  }
  return text.empty() ? Outcome::match : Outcome::sub_pattern_mismatch;
}

bool Glob::matches(std::string_view text, GlobMatchOptions options) const {
  const std::u32string chars = unicode::to_utf32(text);
  const auto stars = std::count_if(tokens_.begin(), tokens_.end(), [](const Token& t) {
    return t.kind == TokenKind::any_sequence || t.kind == TokenKind::any_recursive;
  });
  // Matching starts as if after a separator, so a dot at the very start of the text counts as a
  // leading dot.
  if (stars < 2) return match_from(true, chars, 0, options, nullptr) == Outcome::match;
  // The memo is used only with two or more stars: a single star retries each split once, while
  // more stars can repeat the same sub-matches many times.
  Memo memo{chars.size() + 1, std::vector<bool>((tokens_.size() + 1) * (chars.size() + 1) * 2)};
  return match_from(true, chars, 0, options, &memo) == Outcome::match;
}

}  // namespace qm::web
