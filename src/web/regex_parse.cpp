// Parser for ECMAScript patterns under the `v` flag (RegExp grammar with UnicodeSetsMode),
// producing the tree in regex_program.hpp. Early errors of the standard are syntax errors here.

#include <unicode/unistr.h>
#include <unicode/usetiter.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "web/ascii.hpp"
#include "web/regex_program.hpp"
#include "web/regex_unicode.hpp"
#include "web/utf8.hpp"

namespace qm::web::regex_detail {
namespace {

using unicode::is_ascii_digit;
using unicode::is_ascii_hex_digit;

// Syntax characters, plus '/', are the only characters that an identity escape may name outside a
// class; parse_character_escape returns them unchanged.
bool is_syntax_character(char32_t c) {
  return std::u32string_view(U"^$\\.*+?()[]{}|").find(c) != std::u32string_view::npos;
}

// ( ) [ ] { } / - \ |
bool is_class_set_syntax_character(char32_t c) {
  // These characters may not appear unescaped inside a class; parse_class_set_character rejects
  // them, so "[a-]" fails on the '-' rather than reading it as a literal.
  return std::u32string_view(U"()[]{}/-\\|").find(c) != std::u32string_view::npos;
}

// & - ! # % , : ; < = > @ ` ~
bool is_class_set_reserved_punctuator(char32_t c) {
  // Inside a class these may follow a backslash and stand for themselves, so "[\-]" is valid while
  // "\-" outside a class fails as "Invalid escape".
  return std::u32string_view(U"&-!#%,:;<=>@`~").find(c) != std::u32string_view::npos;
}

// The doubled punctuators (&& !! ## ... ~~) are reserved inside v-mode classes.
bool is_reserved_double(char32_t a, char32_t b) {
  // Only a doubled pair is reserved. For "[a!!]", the first '!' sees another '!' next and fails,
  // while a lone '!' is an ordinary class character.
  return a == b && std::u32string_view(U"&!#$%*+,.:;<=>?@^`~").find(a) != std::u32string_view::npos;
}

// Appends each code point in turn, so ICU stores supplementary characters as surrogate pairs; this
// is how \q{...} strings reach the set.
icu::UnicodeString to_icu(std::u32string_view text) {
  icu::UnicodeString s;
  for (char32_t c : text) s.append(static_cast<UChar32>(c));
  return s;
}

// Walks the UTF-16 string one code point at a time: a supplementary character such as U+1F600
// takes two code units, and U16_LENGTH advances by 2.
std::u32string from_icu(const icu::UnicodeString& s) {
  std::u32string out;
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    out.push_back(static_cast<char32_t>(c));
    i += U16_LENGTH(c);
  }
  return out;
}

// A class operand under construction: its set (with strings) and the standard's static
// MayContainStrings, which decides whether negating it is an error.
struct ClassValue {
  // Holds code points and, after \q{} or a property of strings, multi-character strings.
  icu::UnicodeSet set;
  // Union ORs this flag, intersection ANDs it, and subtraction keeps the left operand's value.
  bool may_contain_strings = false;
};

class Parser {
 public:
  // src_ is a view and does not own the pattern, so the caller's text must stay alive until run
  // returns.
  Parser(std::u32string_view pattern, bool ignore_case) : src_(pattern), icase_(ignore_case) {}

  std::expected<Program, std::string> run() {
    prog_.ignore_case = icase_;
    // Slot 0 stands for the whole match, so group_names[n] lines up with capture number n.
    prog_.group_names.emplace_back();
    // The prescan moves pos_ and may set error_, so its error is checked before pos_ is reset for
    // the real parse.
    prescan_groups();
    if (error_) return std::unexpected(*error_);
    pos_ = 0;
    if (!parse_disjunction(prog_.root)) return std::unexpected(*error_);
    // parse_alternative stops at '|' or ')' and parse_disjunction consumes every '|', so leftover
    // input at top level can only begin with a ')' that has no partner.
    if (!at_end()) return std::unexpected(std::string("Unmatched ')'"));
    prog_.word_chars = word_set(icase_);
    prog_.word_chars.freeze();
    const Node& root = prog_.root;
    // Anchored when the root starts with '^': "^" collapses to a bare line_start node and "^ab"
    // gives a sequence led by one. "^a|b" has an alternation root, so it is not anchored.
    prog_.anchored = root.kind == NodeKind::line_start ||
                     (root.kind == NodeKind::sequence && !root.children.empty() &&
                      root.children.front().kind == NodeKind::line_start);
    return std::move(prog_);
  }

 private:
  bool at_end() const { return pos_ >= src_.size(); }
  char32_t peek(std::size_t ahead = 0) const {
    // Past the end this returns a value above U+10FFFF, so no comparison with a pattern character
    // succeeds and loops such as the digit scans stop there.
    return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : char32_t(0xFFFFFFFF);
  }
  bool eat(char32_t c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  // Only the first error is kept, so messages from callers further out cannot replace the most
  // specific one. It always returns false, which allows the form "return fail(...)".
  bool fail(std::string message) {
    if (!error_) error_ = std::move(message);
    return false;
  }

  // Counts capturing groups and collects their names before parsing, so that forward
  // references (\2, \k<later>) resolve in one pass.
  void prescan_groups() {
    // Counts open brackets so that '(' inside a class is not taken as a group; nested v-mode
    // classes raise the depth further.
    std::size_t class_depth = 0;
    for (pos_ = 0; pos_ < src_.size(); ++pos_) {
      const char32_t c = src_[pos_];
      if (c == U'\\') {
        // Together with the loop's own increment, this skips the escaped character, so "\(" and
        // "\[" affect neither the count nor the depth.
        ++pos_;
      } else if (c == U'[') {
        ++class_depth;
      } else if (c == U']' && class_depth > 0) {
        --class_depth;
      } else if (c == U'(' && class_depth == 0) {
        // Every unnamed capture pushes "" so that names_ stays indexed by capture number minus
        // one; "(?:", "(?=" and the lookbehinds are not counted.
        if (peek(1) != U'?') {
          ++group_total_;
          names_.emplace_back();
        } else if (peek(2) == U'<' && peek(3) != U'=' && peek(3) != U'!') {
          // parse_group_name moves pos_ past '>', so the position is restored and the outer loop
          // goes on scanning from the '('.
          const std::size_t save = pos_;
          pos_ += 3;
          std::string name;
          if (!parse_group_name(name)) return;
          // Names are never empty (parse_group_name rejects "<>"), so the "" placeholders of
          // unnamed groups cannot cause a false duplicate.
          if (std::find(names_.begin(), names_.end(), name) != names_.end()) {
            fail("Duplicate capture group name");
            return;
          }
          ++group_total_;
          names_.push_back(std::move(name));
          pos_ = save;
        }
      }
    }
  }

  // RegExpIdentifierName followed by '>'; pos_ is just after '<'.
  bool parse_group_name(std::string& name) {
    bool first = true;
    while (true) {
      // Reaching the end before '>' is an error, and so is "<>", which the check on first after
      // the loop catches.
      if (at_end()) return fail("Invalid capture group name");
      char32_t c = src_[pos_++];
      if (c == U'>') break;
      if (c == U'\\') {
        if (!eat(U'u') || !parse_unicode_escape_body(c)) return fail("Invalid capture group name");
      }
      const bool ok = first
                          ? (unicode::is_id_start(c) || c == U'$' || c == U'_')
                          : (unicode::is_id_continue(c) || c == U'$' || c == 0x200C || c == 0x200D);
      if (!ok) return fail("Invalid capture group name");
      // Names are kept as UTF-8 for the group_names and names_ lists.
      append_utf8(name, c);
      first = false;
    }
    if (first) return fail("Invalid capture group name");
    return true;
  }

  bool parse_disjunction(Node& out) {
    // A lone alternative is unwrapped, so "ab" yields a sequence, not a one-branch alternation.
    std::vector<Node> alternatives(1);
    if (!parse_alternative(alternatives.back())) return false;
    while (eat(U'|')) {
      alternatives.emplace_back();
      if (!parse_alternative(alternatives.back())) return false;
    }
    if (alternatives.size() == 1) {
      out = std::move(alternatives.front());
    } else {
      out.kind = NodeKind::alternation;
      out.children = std::move(alternatives);
    }
    return true;
  }

  bool parse_alternative(Node& out) {
    out.kind = NodeKind::sequence;
    // An empty alternative, as in "a|", is left as a sequence with no children.
    while (!at_end() && peek() != U'|' && peek() != U')') {
      if (!parse_term(out.children)) return false;
    }
    // A single term replaces its wrapper, so "a" gives the literal node itself.
    if (out.children.size() == 1) {
      Node only = std::move(out.children.front());
      out = std::move(only);
    }
    return true;
  }

  // Assertions are not quantifiable in Unicode mode, so they return before the quantifier.
  bool parse_term(std::vector<Node>& sequence) {
    const char32_t c = peek();
    if (c == U'^' || c == U'$') {
      ++pos_;
      // Because this returns at once, "^*" reaches parse_atom with '*' and fails with "Nothing to
      // repeat".
      sequence.push_back(Node{.kind = c == U'^' ? NodeKind::line_start : NodeKind::line_end});
      return true;
    }
    if (c == U'\\' && (peek(1) == U'b' || peek(1) == U'B')) {
      sequence.push_back(
          Node{.kind = peek(1) == U'b' ? NodeKind::word_boundary : NodeKind::not_word_boundary});
      pos_ += 2;
      return true;
    }
    if (c == U'(' && peek(1) == U'?') {
      // kind_at is the offset of the '=' or '!'. For "(?<!x)" it is 3, and pos_ then advances 4 to
      // land on 'x'.
      const bool behind = peek(2) == U'<' && (peek(3) == U'=' || peek(3) == U'!');
      const std::size_t kind_at = behind ? 3 : 2;
      if (behind || peek(2) == U'=' || peek(2) == U'!') {
        Node look{.kind = NodeKind::look};
        look.negate = peek(kind_at) == U'!';
        look.behind = behind;
        pos_ += kind_at + 1;
        look.children.emplace_back();
        if (!parse_disjunction(look.children.back())) return false;
        if (!eat(U')')) return fail("Unterminated group");
        sequence.push_back(std::move(look));
        return true;
      }
    }

    // Remembers the capture count so that the repeat knows which groups lie inside its atom. In
    // "(a)(b(c))+", the second atom opens groups 2 and 3, which gives first_group 2 and group_span
    // 2.
    const std::uint32_t groups_before = captures_;
    Node atom;
    if (!parse_atom(atom)) return false;

    std::uint32_t min = 0;
    std::uint32_t max = 0;
    if (eat(U'*')) {
      max = kUnbounded;
    } else if (eat(U'+')) {
      min = 1;
      max = kUnbounded;
    } else if (eat(U'?')) {
      max = 1;
    } else if (peek() == U'{' && try_parse_braces(min, max)) {
      if (min > max) return fail("numbers out of order in {} quantifier");
    } else {
      sequence.push_back(std::move(atom));
      return true;
    }
    Node repeat{.kind = NodeKind::repeat};
    repeat.min = min;
    repeat.max = max;
    // A '?' after any quantifier makes the repeat lazy, as in "a+?".
    repeat.greedy = !eat(U'?');
    repeat.first_group = groups_before + 1;
    repeat.group_span = captures_ - groups_before;
    repeat.children.push_back(std::move(atom));
    sequence.push_back(std::move(repeat));
    return true;
  }

  // {n}, {n,} or {n,m}; leaves pos_ alone when the braces are not a quantifier.
  bool try_parse_braces(std::uint32_t& min, std::uint32_t& max) {
    // "{3}" gives 3..3, "{2,}" gives 2..kUnbounded and "{2,5}" gives 2..5, while "{,3}" or "{2"
    // restore pos_. min may already be written when it fails.
    const std::size_t save = pos_;
    ++pos_;
    auto number = [&](std::uint32_t& value) {
      if (!is_ascii_digit(peek())) return false;
      std::uint64_t v = 0;
      while (is_ascii_digit(peek())) {
        // Clamps at every digit, so a long run of digits saturates at kUnbounded and v cannot
        // overflow.
        v = std::min<std::uint64_t>(v * 10 + (src_[pos_++] - U'0'), kUnbounded);
      }
      value = static_cast<std::uint32_t>(v);
      return true;
    };
    if (number(min)) {
      max = min;
      if (eat(U',')) {
        max = kUnbounded;
        if (is_ascii_digit(peek())) number(max);
      }
      if (eat(U'}')) return true;
    }
    pos_ = save;
    return false;
  }

  bool parse_atom(Node& out) {
    const char32_t c = peek();
    switch (c) {
      case U'.':
        ++pos_;
        out.kind = NodeKind::any;
        return true;
      case U'(':
        return parse_group(out);
      case U'[': {
        ++pos_;
        ClassValue value;
        if (!parse_class_body(value)) return false;
        return set_node(out, value.set);
      }
      case U'\\':
        return parse_atom_escape(out);
      case U'*':
      case U'+':
      case U'?':
        return fail("Nothing to repeat");
      case U'{': {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        // A well-formed "{2}" with nothing before it counts as a misplaced quantifier; any other
        // '{' is a lone bracket.
        return fail(try_parse_braces(a, b) ? "Nothing to repeat" : "Lone quantifier brackets");
      }
      case U'}':
      case U']':
        return fail("Lone quantifier brackets");
      default:
        // '|' and ')' never reach here, since parse_alternative stops before them.
        ++pos_;
        out.kind = NodeKind::literal;
        // Under ignore-case a literal is stored in simple-folded form.
        out.ch = icase_ ? unicode::simple_fold(c) : c;
        return true;
    }
  }

  bool parse_group(Node& out) {
    ++pos_;  // '('
    out.kind = NodeKind::group;
    // Lookarounds were handled in parse_term, so any "(?" other than "(?<name>" or "(?:" is an
    // invalid group.
    if (eat(U'?')) {
      if (eat(U'<')) {
        std::string name;
        if (!parse_group_name(name)) return false;
        // Numbers are given in order of the opening parentheses, the same order the prescan used
        // for names_.
        out.capture = ++captures_;
        prog_.group_names.push_back(std::move(name));
      } else if (!eat(U':')) {
        return fail("Invalid group");
      }
    } else {
      out.capture = ++captures_;
      prog_.group_names.emplace_back();
    }
    out.children.emplace_back();
    if (!parse_disjunction(out.children.back())) return false;
    if (!eat(U')')) return fail("Unterminated group");
    return true;
  }

  bool parse_atom_escape(Node& out) {
    ++pos_;  // '\'
    if (at_end()) return fail("\\ at end of pattern");
    const char32_t c = peek();
    // Takes every following digit. "\10" with only nine groups fails; it is not read as \1
    // followed by '0'. Forward references pass because group_total_ comes from the prescan.
    if (c >= U'1' && c <= U'9') {
      std::uint64_t n = 0;
      while (is_ascii_digit(peek()))
        n = std::min<std::uint64_t>(n * 10 + (src_[pos_++] - U'0'), kUnbounded);
      if (n > group_total_) return fail("Invalid escape");
      out.kind = NodeKind::backref;
      out.capture = static_cast<std::uint32_t>(n);
      return true;
    }
    if (c == U'k') {
      ++pos_;
      std::string name;
      if (!eat(U'<') || !parse_group_name(name)) return fail("Invalid named reference");
      const auto it = std::find(names_.begin(), names_.end(), name);
      if (it == names_.end()) return fail("Invalid named capture referenced");
      out.kind = NodeKind::backref;
      // names_ is indexed by capture number minus one, hence the + 1.
      out.capture = static_cast<std::uint32_t>(it - names_.begin()) + 1;
      return true;
    }
    if (std::u32string_view(U"dDsSwWpP").find(c) != std::u32string_view::npos) {
      ClassValue value;
      if (!parse_class_escape(value)) return false;
      return set_node(out, value.set);
    }
    char32_t ch = 0;
    // "\0" arrives here, since the backreference branch needs a first digit from 1 to 9.
    if (!parse_character_escape(ch, false)) return false;
    out.kind = NodeKind::literal;
    out.ch = icase_ ? unicode::simple_fold(ch) : ch;
    return true;
  }

  // \d \D \s \S \w \W \p{..} \P{..}; pos_ is on the letter.
  bool parse_class_escape(ClassValue& out) {
    const char32_t c = src_[pos_++];
    const char32_t lower = ascii_lower(c);
    // An uppercase letter means the complement: \D, \S, \W, \P.
    const bool negate = c != lower;
    if (lower == U'd') {
      out.set = digit_set();
    } else if (lower == U's') {
      out.set = space_set();
    } else if (lower == U'w') {
      out.set = word_set(icase_);
    } else {
      if (!eat(U'{')) return fail("Invalid property name");
      const std::size_t start = pos_;
      while (!at_end() && peek() != U'}') ++pos_;
      if (at_end()) return fail("Invalid property name");
      auto set = property_set(src_.substr(start, pos_ - start));
      ++pos_;
      if (!set) return fail(set.error());
      out.set = std::move(*set);
      // A property of strings is allowed only without negation, and it marks the operand so that
      // an enclosing "[^...]" is rejected too.
      if (out.set.hasStrings()) {
        if (negate) return fail("Invalid property name");
        out.may_contain_strings = true;
      }
    }
    // The leaf is folded before it is complemented, so under ignore-case the complement is taken
    // over folded forms.
    fold_leaf(out.set);
    if (negate) complement_set(out.set, icase_);
    return true;
  }

  bool parse_unicode_escape_body(char32_t& out) {
    if (eat(U'{')) {
      std::uint32_t value = 0;
      bool any = false;
      while (is_ascii_hex_digit(peek())) {
        value = value * 16 + static_cast<std::uint32_t>(unicode::hex_value(src_[pos_++]));
        if (value > 0x10FFFF) return false;
        any = true;
      }
      if (!any || !eat(U'}')) return false;
      out = value;
      return true;
    }
    auto hex4 = [&](std::uint32_t& value) {
      value = 0;
      for (int i = 0; i < 4; ++i) {
        if (!is_ascii_hex_digit(peek(static_cast<std::size_t>(i)))) return false;
        value = value * 16 + static_cast<std::uint32_t>(unicode::hex_value(peek(i)));
      }
      pos_ += 4;
      return true;
    };
    std::uint32_t lead = 0;
    if (!hex4(lead)) return false;
    out = lead;
    if (lead >= 0xD800 && lead <= 0xDBFF && peek() == U'\\' && peek(1) == U'u') {
      const std::size_t save = pos_;
      pos_ += 2;
      std::uint32_t trail = 0;
      if (hex4(trail) && trail >= 0xDC00 && trail <= 0xDFFF) {
        out = 0x10000 + ((lead - 0xD800) << 10) + (trail - 0xDC00);
      } else {
        pos_ = save;
      }
    }
    return true;
  }

  // CharacterEscape (and, inside classes, \b and the reserved punctuators); pos_ is just
  // after the backslash.
  bool parse_character_escape(char32_t& out, bool in_class) {
    if (at_end()) return fail("\\ at end of pattern");
    const char32_t c = src_[pos_++];
    switch (c) {
      case U'f':
        out = 0x0C;
        return true;
      case U'n':
        out = 0x0A;
        return true;
      case U'r':
        out = 0x0D;
        return true;
      case U't':
        out = 0x09;
        return true;
      case U'v':
        out = 0x0B;
        return true;
      case U'c': {
        const char32_t letter = peek();
        if (!((letter >= U'a' && letter <= U'z') || (letter >= U'A' && letter <= U'Z'))) {
          return fail("Invalid unicode escape");
        }
        ++pos_;
        // 'J' is 0x4A, or 74, and 74 % 32 = 10, a line feed; 'j' gives the same value.
        out = letter % 32;
        return true;
      }
      case U'0':
        // "\0" may not be followed by a digit, so octal forms such as "\01" are errors.
        if (is_ascii_digit(peek())) return fail("Invalid decimal escape");
        out = 0;
        return true;
      case U'x':
        if (!is_ascii_hex_digit(peek()) || !is_ascii_hex_digit(peek(1))) {
          return fail("Invalid escape");
        }
        out = static_cast<char32_t>(unicode::hex_value(peek()) * 16 + unicode::hex_value(peek(1)));
        pos_ += 2;
        return true;
      case U'u':
        if (!parse_unicode_escape_body(out)) return fail("Invalid Unicode escape");
        return true;
      default:
        break;
    }
    if (is_syntax_character(c) || c == U'/') {
      out = c;
      return true;
    }
    if (in_class && (c == U'b' || is_class_set_reserved_punctuator(c))) {
      // "\b" means backspace only inside a class; outside one, parse_term has already taken it as
      // a word boundary.
      out = c == U'b' ? char32_t(0x08) : c;
      return true;
    }
    return fail("Invalid escape");
  }

  void fold_leaf(icu::UnicodeSet& set) const {
    // Applied to each leaf before any set operation, so intersections and subtractions compare
    // folded forms.
    if (icase_) fold_set(set);
  }

  bool set_node(Node& out, icu::UnicodeSet set) {
    // Case closure runs once on the finished set, after all operations.
    if (icase_) close_over_case(set);
    CharSet result;
    icu::UnicodeSetIterator it(set);
    while (it.nextRange()) {
      if (it.isString()) {
        result.strings.push_back(from_icu(it.getString()));
      } else {
        result.code_points.add(it.getCodepoint(), it.getCodepointEnd());
      }
    }
    result.code_points.freeze();
    // Orders the strings longest first; stable_sort keeps equal-length strings in the order the
    // set iterator gave them.
    std::stable_sort(
        result.strings.begin(), result.strings.end(),
        [](const std::u32string& a, const std::u32string& b) { return a.size() > b.size(); });
    out.kind = NodeKind::char_set;
    // The node refers to its set by index into prog_.sets.
    out.set = static_cast<std::uint32_t>(prog_.sets.size());
    prog_.sets.push_back(std::move(result));
    return true;
  }

  // Class body after '[': optional '^', contents, ']'.
  bool parse_class_body(ClassValue& out) {
    const bool negate = eat(U'^');
    if (!parse_class_contents(out)) return false;
    if (!eat(U']')) return fail("Unterminated character class");
    if (negate) {
      // Checks the static flag, not the actual contents, so "[^[\q{ab}--\q{ab}]]" still fails.
      if (out.may_contain_strings) return fail("Negated character class may contain strings");
      complement_set(out.set, icase_);
    }
    return true;
  }

  bool at_operator(char32_t op) const { return peek() == op && peek(1) == op; }

  bool parse_class_contents(ClassValue& out) {
    // "[]" yields an empty set; "[^]" then becomes its complement.
    if (peek() == U']') return true;
    bool was_range = false;
    if (!parse_class_item(out, true, was_range)) return false;
    // The first operand decides the mode. A following "&&" or "--" starts an operation chain, in
    // which every operand must be a single item and the same operator must be used throughout.
    if (at_operator(U'&') || at_operator(U'-')) {
      if (was_range) return fail("Invalid set operation in character class");
      const char32_t op = peek();
      while (at_operator(op)) {
        pos_ += 2;
        // Rejects "&&&", as in "[a&&&b]".
        if (op == U'&' && peek() == U'&') return fail("Invalid set operation in character class");
        ClassValue operand;
        bool range = false;
        if (!parse_class_item(operand, false, range)) return false;
        if (op == U'&') {
          out.set.retainAll(operand.set);
          out.may_contain_strings = out.may_contain_strings && operand.may_contain_strings;
        } else {
          out.set.removeAll(operand.set);
        }
      }
      // Mixing operators, as in "[a&&b--c]", stops the loop before ']' and fails here.
      if (peek() != U']') return fail("Invalid set operation in character class");
      return true;
    }
    while (peek() != U']') {
      if (at_end()) return fail("Unterminated character class");
      // An operator after a union has begun, as in "[ab&&c]", is an error.
      if (at_operator(U'&') || at_operator(U'-')) {
        return fail("Invalid set operation in character class");
      }
      ClassValue item;
      if (!parse_class_item(item, true, was_range)) return false;
      out.set.addAll(item.set);
      out.may_contain_strings = out.may_contain_strings || item.may_contain_strings;
    }
    return true;
  }

  // ClassSetCharacter; pos_ is on it.
  bool parse_class_set_character(char32_t& out) {
    if (at_end()) return fail("Unterminated character class");
    const char32_t c = peek();
    if (c == U'\\') {
      ++pos_;
      return parse_character_escape(out, true);
    }
    if (is_class_set_syntax_character(c)) return fail("Invalid character in character class");
    // Checks the pair starting at this character, so "!!" in the middle of a class fails.
    if (is_reserved_double(c, peek(1))) return fail("Invalid set operation in character class");
    ++pos_;
    out = c;
    return true;
  }

  // One union item: a range (when allowed) or a ClassSetOperand.
  bool parse_class_item(ClassValue& out, bool allow_range, bool& was_range) {
    was_range = false;
    if (at_end()) return fail("Unterminated character class");
    const char32_t c = peek();
    // A nested class becomes one operand; its own negation and set operations are resolved first.
    if (c == U'[') {
      ++pos_;
      return parse_class_body(out);
    }
    if (c == U'\\') {
      const char32_t e = peek(1);
      if (std::u32string_view(U"dDsSwWpP").find(e) != std::u32string_view::npos) {
        ++pos_;
        return parse_class_escape(out);
      }
      if (e == U'q') {
        pos_ += 2;
        return parse_class_strings(out);
      }
    }
    char32_t first = 0;
    if (!parse_class_set_character(first)) return false;
    char32_t last = first;
    // A doubled '-' is left for subtraction, so "a--b" is never read as a range starting at 'a'.
    if (allow_range && peek() == U'-' && peek(1) != U'-') {
      ++pos_;
      if (!parse_class_set_character(last)) return false;
      if (last < first) return fail("Range out of order in character class");
      was_range = true;
    }
    // A single character is added as a one-element range.
    out.set.add(static_cast<UChar32>(first), static_cast<UChar32>(last));
    fold_leaf(out.set);
    return true;
  }

  // \q{abc|d|}: pos_ is just after 'q'.
  bool parse_class_strings(ClassValue& out) {
    if (!eat(U'{')) return fail("Invalid escape");
    std::u32string current;
    auto flush = [&] {
      // One-character alternatives become code points that can be folded. Longer ones, and an
      // empty one, become strings folded character by character and set may_contain_strings.
      if (current.size() == 1) {
        icu::UnicodeSet single(static_cast<UChar32>(current[0]), static_cast<UChar32>(current[0]));
        fold_leaf(single);
        out.set.addAll(single);
      } else {
        if (icase_) {
          for (char32_t& ch : current) ch = unicode::simple_fold(ch);
        }
        // For \q{abc|d|}: "abc" is added as a string, 'd' as a code point, and the trailing empty
        // alternative also takes this branch.
        out.set.add(to_icu(current));
        out.may_contain_strings = true;
      }
      current.clear();
    };
    while (true) {
      if (at_end()) return fail("Unterminated character class");
      if (eat(U'}')) break;
      if (eat(U'|')) {
        flush();
        continue;
      }
      char32_t ch = 0;
      if (!parse_class_set_character(ch)) return false;
      current.push_back(ch);
    }
    flush();
    return true;
  }

  // A view into the caller's pattern; pos_ indexes it for every method.
  std::u32string_view src_;
  bool icase_;
  std::size_t pos_ = 0;
  std::optional<std::string> error_;
  // Incremented at each capture as it is opened in the main parse, whereas group_total_ is the
  // prescan's full count.
  std::uint32_t captures_ = 0;
  std::uint32_t group_total_ = 0;
  std::vector<std::string> names_;  // by capture index - 1; "" for unnamed
  // Built up while parsing and moved out at the end of run.
  Program prog_;
};

}  // namespace

std::expected<Program, std::string> parse_program(std::u32string_view pattern, bool ignore_case) {
  // A new Parser runs once for each pattern, so no state carries over from one call to the next.
  return Parser(pattern, ignore_case).run();
}

}  // namespace qm::web::regex_detail
