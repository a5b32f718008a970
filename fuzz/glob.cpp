// Globs: line 1 a pattern, line 2 a text. Syntax errors name a position inside the pattern;
// loosening an option never turns a match into a mismatch (case folding only without negated
// classes: `[!f]` takes `F` as written and refuses it folded); a pattern without glob syntax
// matches exactly itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/glob.hpp"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qm::web::Glob;
  using qm::web::GlobMatchOptions;
  if (size == 0) return 0;
  const auto separators =
      (data[0] & 1) ? qm::web::GlobSeparators::slash_and_backslash : qm::web::GlobSeparators::slash;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto end = input.find('\n');
  const std::string_view pattern = input.substr(0, end);
  const std::string_view text = end == std::string_view::npos ? pattern : input.substr(end + 1);

  auto glob = Glob::compile(pattern, separators);
  if (!glob) {
    check(glob.error().position <= pattern.size());  // code points never outnumber bytes
    check(glob.error().message().starts_with("Pattern syntax error near position "));
    return 0;
  }
  const bool strict = glob->matches(text, {.case_sensitive = true,
                                           .require_literal_separator = true,
                                           .require_literal_leading_dot = true});
  const bool loose_dot =
      glob->matches(text, {.case_sensitive = true, .require_literal_separator = true});
  const bool loose_separator = glob->matches(text, {.case_sensitive = true});
  const bool loose_case = glob->matches(text, {.case_sensitive = false});
  check(!strict || loose_dot);
  check(!loose_dot || loose_separator);
  if (pattern.find("[!") == std::string_view::npos) check(!loose_separator || loose_case);
  if (pattern.find_first_of("*?[") == std::string_view::npos) {
    check(glob->matches(pattern, GlobMatchOptions{}));
  }
  return 0;
}
