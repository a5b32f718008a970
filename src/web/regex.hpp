#pragma once
// ECMAScript regular expressions with the `v` (unicodeSets) flag, optionally with `i`: the
// dialect URL Pattern compiles its components to. A backtracking matcher over code points.
// Not supported (syntax errors here): the `(?i:...)` modifier groups and duplicate group names.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::web {

namespace regex_detail {
struct Program;
}

struct RegexFlags {
  bool ignore_case = false;
};

struct RegexMatch {
  std::size_t index = 0;  // code-point offset of the match in the input
  // groups[0] is the whole match; an unmatched group is nullopt (undefined in ECMAScript).
  std::vector<std::optional<std::string>> groups;
};

class Regex {
 public:
  // The pattern is UTF-8; the error is a short description of the syntax error.
  static std::expected<Regex, std::string> compile(std::string_view pattern, RegexFlags flags = {});

  // Backtracking steps one exec may take: a base plus a share per code point of the subject.
  // Nested quantifiers take exponential time on a failing subject (^(?:a+)+$ against
  // "aaa…b"); past the budget the match is given up and reported as no match. Matches of
  // ordinary patterns take a few steps per code point.
  static constexpr std::size_t kBaseSteps = 100'000;
  static constexpr std::size_t kStepsPerCodePoint = 16;

  // RegExpBuiltinExec without the g and y flags: the leftmost match, or nullopt (also when
  // the step budget or the thread's stack runs out first).
  std::optional<RegexMatch> exec(std::string_view input) const;
  bool test(std::string_view input) const { return exec(input).has_value(); }

  // Number of capturing groups (not counting the whole match).
  std::size_t group_count() const noexcept;
  // Name of capturing group i (1-based), empty for an unnamed group.
  std::string_view group_name(std::size_t i) const noexcept;

 private:
  explicit Regex(std::shared_ptr<const regex_detail::Program> program)
      : program_(std::move(program)) {}
  std::shared_ptr<const regex_detail::Program> program_;
};

}  // namespace qm::web
