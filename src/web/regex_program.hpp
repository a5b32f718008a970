#pragma once
// Internal to the regexp engine: the compiled pattern tree. Included by regex_*.cpp only
// (it carries ICU types, which qm_web keeps private).

#include <unicode/uniset.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qm::web::regex_detail {

inline constexpr std::uint32_t kUnbounded = 0xFFFFFFFFu;

// A character class after set operations: code points plus (v flag) strings, the strings
// ordered longest first as the standard tries them. Under `i` the code points are closed
// over simple case folding and the strings folded, so membership is the case-blind test.
struct CharSet {
  icu::UnicodeSet code_points;
  std::vector<std::u32string> strings;
};

enum class NodeKind : std::uint8_t {
  empty,
  literal,   // ch, already folded under `i`
  any,       // '.' without the s flag
  char_set,  // set index
  sequence,  // children in order
  alternation,
  group,   // children[0]; capture index, 0 for a non-capturing group
  repeat,  // children[0]; min, max, greedy; first_group/group_span: captures inside
  line_start,
  line_end,
  word_boundary,
  not_word_boundary,
  look,     // children[0]; negate, behind
  backref,  // capture index
};

struct Node {
  NodeKind kind = NodeKind::empty;
  char32_t ch = 0;
  std::uint32_t set = 0;
  std::uint32_t capture = 0;
  std::uint32_t min = 0;
  std::uint32_t max = 0;
  std::uint32_t first_group = 0;
  std::uint32_t group_span = 0;
  bool greedy = true;
  bool negate = false;
  bool behind = false;
  std::vector<Node> children;
};

struct Program {
  Node root;
  std::vector<CharSet> sets;
  std::vector<std::string> group_names;  // [0] unused; "" for unnamed groups
  icu::UnicodeSet word_chars;            // \w as \b sees it (wider under `i`)
  bool ignore_case = false;
  bool anchored = false;  // begins with '^': only offset 0 can match
};

std::expected<Program, std::string> parse_program(std::u32string_view pattern, bool ignore_case);

// Class escapes and property escapes as code-point sets (before case closure).
icu::UnicodeSet digit_set();
icu::UnicodeSet space_set();
icu::UnicodeSet word_set(bool ignore_case);
// \p{...} body: name, or name=value. On success the set may hold strings (properties of
// strings); an unknown name is an error.
std::expected<icu::UnicodeSet, std::string> property_set(std::u32string_view body);
// Case handling under `i`, as the v flag defines it: class leaves are folded to their simple
// case folding (MaybeSimpleCaseFolding), complements are taken among code points that fold to
// themselves, and the finished class matches every code point whose folding is a member.
void fold_set(icu::UnicodeSet& set);
void complement_set(icu::UnicodeSet& set, bool ignore_case);
void close_over_case(icu::UnicodeSet& set);  // code points only

}  // namespace qm::web::regex_detail
