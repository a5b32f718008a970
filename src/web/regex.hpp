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

  // RegExpBuiltinExec without the g and y flags: the leftmost match, or nullopt.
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
