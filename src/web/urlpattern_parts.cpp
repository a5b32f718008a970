/*
 * Turns a pattern string into a list of parts, and turns parts back into a regular expression or a
 * normalised pattern string. PatternParser tokenizes strictly, then walks the tokens and gathers
 * literal text in a pending buffer. That buffer is flushed through the encoding callback as one
 * fixed part before any named, regexp, wildcard or modified group part is added, and at the end
 * token. Segment wildcard parts store no regexp, so the two generators rebuild it from the options
 * and need the options used for parsing.
 */
#include "web/urlpattern_parts.hpp"

#include <algorithm>

#include "web/regex_unicode.hpp"
#include "web/urlpattern_tokenizer.hpp"

namespace qm::web::urlpattern {
namespace {

constexpr std::u32string_view kFullWildcard = U".*";

// Lazily matches one or more code points other than the delimiter. The delimiter '/' gives
// "[^\/]+?", because '/' is in the regexp escape set; no delimiter gives "[^]+?".
std::u32string segment_wildcard(const PartOptions& options) {
  std::u32string result = U"[^";
  if (options.delimiter)
    result += escape_regexp_string(std::u32string_view(&*options.delimiter, 1));
  result += U"]+?";
  return result;
}

std::u32string_view modifier_text(PartModifier modifier) {
  switch (modifier) {
    case PartModifier::optional:
      return U"?";
    case PartModifier::zero_or_more:
      return U"*";
    case PartModifier::one_or_more:
      return U"+";
    case PartModifier::none:
      break;
  }
  return U"";
}

class PatternParser {
 public:
  PatternParser(const PartOptions& options, EncodingCallback encoding)
      : options_(options), encode_(encoding), segment_wildcard_(segment_wildcard(options)) {}

  std::expected<std::vector<Part>, std::string> run(std::u32string_view input) {
    auto tokens = tokenize(input, TokenizePolicy::strict);
    if (!tokens) return std::unexpected(tokens.error());
    tokens_ = std::move(*tokens);
    // Each pass handles one construct. An optional character followed by a name and/or a regexp or
    // asterisk becomes a part. A lone character or escaped character joins the pending text. A
    // "{...}" group becomes a part. Anything else must be the end token.
    while (index_ < tokens_.size()) {
      const Token* char_token = try_consume(TokenType::character);
      const Token* name_token = try_consume(TokenType::name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::u32string prefix;
        if (char_token) prefix = char_token->value;
        // A leading character is kept as the prefix only when it equals the options' prefix code
        // point. With path options, "/:id" gets prefix "/", while in "a:id" the 'a' goes to
        // pending text.
        if (!prefix.empty() &&
            (!options_.prefix || prefix != std::u32string(1, *options_.prefix))) {
          pending_ += prefix;
          prefix.clear();
        }
        if (!flush_pending()) return fail();
        const Token* modifier = try_consume_modifier();
        if (!add_part(prefix, name_token, regexp_or_wildcard, U"", modifier)) return fail();
        continue;
      }
      // A character with no name or group after it is plain text; char_token is reused here
      // because it was already consumed.
      const Token* fixed = char_token ? char_token : try_consume(TokenType::escaped_char);
      if (fixed) {
        pending_ += fixed->value;
        continue;
      }
      // Inside braces the name and regexp are both optional, literal text may stand on either side
      // as prefix and suffix, and the closing brace is required.
      if (try_consume(TokenType::open)) {
        const std::u32string prefix = consume_text();
        const Token* inner_name = try_consume(TokenType::name);
        const Token* inner_regexp = try_consume_regexp_or_wildcard(inner_name);
        const std::u32string suffix = consume_text();
        if (!consume_required(TokenType::close)) return fail();
        const Token* modifier = try_consume_modifier();
        if (!add_part(prefix, inner_name, inner_regexp, suffix, modifier)) return fail();
        continue;
      }
      // Trailing text is flushed before the end token, so it becomes the last fixed part.
      if (!flush_pending()) return fail();
      if (!consume_required(TokenType::end)) return fail();
    }
    return std::move(parts_);
  }

 private:
  std::unexpected<std::string> fail() const { return std::unexpected(error_); }

  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    const Token* t = try_consume(TokenType::other_modifier);
    return t ? t : try_consume(TokenType::asterisk);
  }
  // An asterisk stands in for the regexp only when no name precedes it, so in ":name*" it is left
  // for the modifier check and means zero-or-more.
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* t = try_consume(TokenType::regexp);
    if (!name_token && !t) t = try_consume(TokenType::asterisk);
    return t;
  }
  bool consume_required(TokenType type) {
    if (try_consume(type)) return true;
    // The message records the code-point offset of the offending token.
    error_ = "invalid pattern: unexpected token at " +
             std::to_string(index_ < tokens_.size() ? tokens_[index_].index : 0);
    return false;
  }
  // Gathers consecutive character and escaped-character tokens as literal text; escaped characters
  // contribute their value without the backslash.
  std::u32string consume_text() {
    std::u32string result;
    while (true) {
      const Token* t = try_consume(TokenType::character);
      if (!t) t = try_consume(TokenType::escaped_char);
      if (!t) break;
      result += t->value;
    }
    return result;
  }

  // Text goes to the callback as UTF-8 and comes back as code points; a callback error is kept in
  // error_ and becomes the parser's failure.
  bool encode(std::u32string_view text, std::u32string& out) {
    auto encoded = encode_(unicode::to_utf8(text));
    if (!encoded) {
      error_ = encoded.error();
      return false;
    }
    out = unicode::to_utf32(*encoded);
    return true;
  }

  bool flush_pending() {
    // An empty buffer adds no part, so adjacent named parts get no empty fixed part between them.
    if (pending_.empty()) return true;
    Part part;
    if (!encode(pending_, part.value)) return false;
    pending_.clear();
    parts_.push_back(std::move(part));
    return true;
  }

  bool add_part(const std::u32string& prefix, const Token* name_token,
                const Token* regexp_or_wildcard, std::u32string_view suffix,
                const Token* modifier_token) {
    PartModifier modifier = PartModifier::none;
    if (modifier_token) {
      const char32_t m = modifier_token->value.front();
      // Modifier tokens hold only '?', '*' or '+', so anything that is not '?' or '*' is
      // one-or-more.
      modifier = m == U'?'   ? PartModifier::optional
                 : m == U'*' ? PartModifier::zero_or_more
                             : PartModifier::one_or_more;
    }
    // A text-only group with no modifier, such as "{abc}", just joins the pending text and merges
    // with the literal text around it.
    if (!name_token && !regexp_or_wildcard && modifier == PartModifier::none) {
      pending_ += prefix;
      return true;
    }
    if (!flush_pending()) return false;
    // A text-only group with a modifier, such as "{abc}?", becomes its own fixed part, after the
    // pending text is flushed so order is kept; an empty "{}" adds nothing.
    if (!name_token && !regexp_or_wildcard) {
      if (prefix.empty()) return true;
      Part part;
      if (!encode(prefix, part.value)) return false;
      part.modifier = modifier;
      parts_.push_back(std::move(part));
      return true;
    }
    // No regexp means a segment wildcard, and a bare asterisk means the full wildcard. A regexp
    // whose text equals either, e.g. "(.*)", is stored the same way, with an empty value.
    std::u32string regexp_value;
    if (!regexp_or_wildcard) {
      regexp_value = segment_wildcard_;
    } else if (regexp_or_wildcard->type == TokenType::asterisk) {
      regexp_value = kFullWildcard;
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    Part part;
    part.type = PartType::regexp;
    if (regexp_value == segment_wildcard_) {
      part.type = PartType::segment_wildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcard) {
      part.type = PartType::full_wildcard;
      regexp_value.clear();
    }
    if (name_token) {
      part.name = name_token->value;
    } else {
      // Unnamed parts are numbered "0", "1", … in order of appearance, by one counter for the
      // whole parse.
      part.name = unicode::to_utf32(std::to_string(next_numeric_name_++));
    }
    // A name equal to that of any earlier part fails the parse, whether the names are written or
    // numeric.
    const bool duplicate = std::any_of(parts_.begin(), parts_.end(),
                                       [&](const Part& p) { return p.name == part.name; });
    if (duplicate) {
      error_ = "invalid pattern: duplicate group name '" + unicode::to_utf8(part.name) + "'";
      return false;
    }
    if (!encode(prefix, part.prefix) || !encode(suffix, part.suffix)) return false;
    part.value = std::move(regexp_value);
    part.modifier = modifier;
    parts_.push_back(std::move(part));
    return true;
  }

  const PartOptions& options_;
  EncodingCallback encode_;
  std::u32string segment_wildcard_;
  std::vector<Token> tokens_;
  std::vector<Part> parts_;
  std::u32string pending_;
  std::size_t index_ = 0;
  std::size_t next_numeric_name_ = 0;
  std::string error_;
};

}  // namespace

std::expected<std::vector<Part>, std::string> parse_pattern_string(std::u32string_view input,
                                                                   const PartOptions& options,
                                                                   EncodingCallback encode) {
  return PatternParser(options, encode).run(input);
}

// Backslash-escapes regular-expression metacharacters and '/'.
std::u32string escape_regexp_string(std::u32string_view input) {
  std::u32string result;
  for (char32_t c : input) {
    if (std::u32string_view(U".+*?^${}()[]|/\\").find(c) != std::u32string_view::npos) {
      result += U'\\';
    }
    result += c;
  }
  return result;
}

// Backslash-escapes the code points the tokenizer reads as syntax, so the result tokenizes back to
// the same literal text as escaped characters.
std::u32string escape_pattern_string(std::u32string_view input) {
  std::u32string result;
  for (char32_t c : input) {
    if (std::u32string_view(U"+*?:{}()\\").find(c) != std::u32string_view::npos) result += U'\\';
    result += c;
  }
  return result;
}

// Builds an anchored expression. Each non-fixed part adds exactly one capturing group, because
// regexp values may hold only non-capturing groups, so names[i] labels group i+1.
GeneratedRegexp generate_regexp(const std::vector<Part>& parts, const PartOptions& options) {
  GeneratedRegexp out;
  std::u32string& r = out.source;
  r = U"^";
  for (const Part& part : parts) {
    const std::u32string_view modifier = modifier_text(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == PartModifier::none) {
        r += escape_regexp_string(part.value);
      } else {
        // The group makes the modifier apply to the whole text, e.g. "abc" with '?' gives
        // "(?:abc)?".
        r += U"(?:" + escape_regexp_string(part.value) + U")";
        r += modifier;
      }
      continue;
    }
    out.names.push_back(part.name);
    std::u32string value = part.value;
    if (part.type == PartType::segment_wildcard) {
      value = segment_wildcard(options);
    } else if (part.type == PartType::full_wildcard) {
      value = kFullWildcard;
    }
    const bool single =
        part.modifier == PartModifier::none || part.modifier == PartModifier::optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (single) {
        r += U"(" + value + U")";
        r += modifier;
      } else {
        // A repeated part with no prefix or suffix captures all its repetitions in one group, e.g.
        // "((?:v)+)".
        r += U"((?:" + value + U")";
        r += modifier;
        r += U")";
      }
      continue;
    }
    const std::u32string prefix = escape_regexp_string(part.prefix);
    const std::u32string suffix = escape_regexp_string(part.suffix);
    // With path options, an optional segment wildcard with prefix "/" gives "(?:\/([^\/]+?))?", so
    // the slash is optional together with the value.
    if (single) {
      r += U"(?:" + prefix + U"(" + value + U")" + suffix + U")";
      r += modifier;
      continue;
    }
    // Repetitions are joined by suffix then prefix inside one capture. With prefix "/" and '+'
    // this gives "(?:\/((?:v)(?:\/(?:v))*))"; '*' appends '?' to make the whole thing optional.
    r += U"(?:" + prefix + U"((?:" + value + U")(?:" + suffix + prefix + U"(?:" + value + U"))*)" +
         suffix + U")";
    if (part.modifier == PartModifier::zero_or_more) r += U"?";
  }
  r += U"$";
  return out;
}

// Rebuilds pattern text from parts. Braces are added only where the prefix, the suffix or a
// neighbouring part would otherwise be read differently, and default regexps are written as a name
// or '*'.
std::u32string generate_pattern_string(const std::vector<Part>& parts, const PartOptions& options) {
  std::u32string result;
  const bool has_prefix_option = options.prefix.has_value();
  const char32_t prefix_code_point = options.prefix.value_or(0);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    const std::u32string_view modifier = modifier_text(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == PartModifier::none) {
        result += escape_pattern_string(part.value);
      } else {
        result += U"{" + escape_pattern_string(part.value) + U"}";
        result += modifier;
      }
      continue;
    }
    const bool custom_name = !unicode::is_ascii_digit(part.name.front());
    // Only the single prefix code point is taken as an ungrouped prefix by the parser, so any
    // suffix, or any other prefix, needs braces.
    bool needs_grouping =
        !part.suffix.empty() ||
        (!part.prefix.empty() &&
         !(has_prefix_option && part.prefix == std::u32string(1, prefix_code_point)));
    // A named segment wildcard must be braced before text starting with a name code point, as in
    // "{:id}x", or the name would absorb it; before an unnamed part, its "(...)" would be read as
    // this name's regexp.
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
        part.modifier == PartModifier::none && next && next->prefix.empty() &&
        next->suffix.empty()) {
      if (next->type == PartType::fixed_text) {
        needs_grouping =
            !next->value.empty() && is_valid_name_code_point(next->value.front(), false);
      } else {
        needs_grouping = unicode::is_ascii_digit(next->name.front());
      }
    }
    // Otherwise the parser would take the trailing prefix code point of the previous text as this
    // part's prefix.
    if (!needs_grouping && part.prefix.empty() && previous &&
        previous->type == PartType::fixed_text && !previous->value.empty() && has_prefix_option &&
        previous->value.back() == prefix_code_point) {
      needs_grouping = true;
    }
    if (needs_grouping) result += U"{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += U":" + part.name;
    if (part.type == PartType::regexp) {
      result += U"(" + part.value + U")";
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      result += U"(" + segment_wildcard(options) + U")";
    } else if (part.type == PartType::full_wildcard) {
      // A bare '*' is written only where it cannot attach to the previous part as a modifier;
      // after an unmodified, unbraced non-fixed part, "(.*)" is written instead.
      if (!custom_name &&
          (!previous || previous->type == PartType::fixed_text ||
           previous->modifier != PartModifier::none || needs_grouping || !part.prefix.empty())) {
        result += U"*";
      } else {
        result += U"(" + std::u32string(kFullWildcard) + U")";
      }
    }
    // Keeps a suffix that starts with a name code point from being read as part of the name.
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(part.suffix.front(), false)) {
      result += U"\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += U"}";
    result += modifier;
  }
  return result;
}

}  // namespace qm::web::urlpattern
