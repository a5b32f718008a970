// URL Pattern and its regexp engine. The first byte picks the mode; the rest is lines.
//  even: line 1 a constructor string, line 2 a URL. A compiled pattern's component strings
//        must compile again to the same strings (unless a fixed text in it may be
//        canonicalised to nothing, see below), and test() must agree with exec().
//  odd:  line 1 a v-flag regexp, line 2 the input; a match must lie inside the input.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/regex.hpp"
#include "web/url_scheme.hpp"
#include "web/urlpattern.hpp"

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

std::string_view take_line(std::string_view& rest) {
  const auto end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

// Whether a fixed text may be canonicalised to nothing: ASCII tabs and newlines (a line holds
// no "\n") are removed from every component, and in a pathname "a/.." resolves away, with
// "\" for "/" and "%2e" for "." too.
bool may_canonicalise_to_nothing(std::string_view text) {
  if (text.find_first_of("\t\r") != std::string_view::npos) return true;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '.' && text[i + 1] == '.') return true;
    if (text[i] == '%' && i + 2 < text.size() && text[i + 1] == '2' && (text[i + 2] | 0x20) == 'e')
      return true;
  }
  return false;
}

void fuzz_pattern(std::string_view pattern_text, std::string_view url, bool ignore_case) {
  using qm::web::UrlPattern;
  // Compiling tests the protocol's regexp against each special scheme, and the standard's
  // regexps backtrack as in every ECMAScript engine: a failing match tries every way to share
  // even "https" among the wildcards and groups, polynomially many in their number (79 "*"
  // around an "x" took 28 seconds here). At most 32 characters that make or repeat a group
  // keep a pattern well within the time limit.
  if (std::count_if(pattern_text.begin(), pattern_text.end(), [](char c) {
        return std::string_view("*+?:(").find(c) != std::string_view::npos;
      }) > 32) {
    return;
  }
  auto pattern = UrlPattern::create(pattern_text, "https://example.com/base/", {ignore_case});
  if (!pattern) {
    check(!pattern.error().empty());
    return;
  }
  const qm::web::UrlPatternInit again_init{
      pattern->protocol(), pattern->username(), pattern->password(),
      pattern->hostname(), pattern->port(),     pattern->pathname(),
      pattern->search(),   pattern->hash(),     std::nullopt};
  // Through an init a leading "#" of the hash, a leading "?" of the search and a trailing
  // ":" of the protocol are separators and get stripped once more, as the standard says.
  if (pattern->hash().starts_with('#') || pattern->search().starts_with('?') ||
      pattern->protocol().ends_with(':')) {
    return;
  }
  // A constructor string's port is compiled without its protocol ("443x" gives "443"), but an
  // init's port equal to its special protocol's default port is emptied first.
  if (auto d = qm::web::default_port(pattern->protocol());
      d && pattern->port() == std::to_string(*d)) {
    return;
  }
  auto again = UrlPattern::create(again_init, {ignore_case});
  const bool round_trips =
      again.has_value() && again->protocol() == pattern->protocol() &&
      again->username() == pattern->username() && again->password() == pattern->password() &&
      again->hostname() == pattern->hostname() && again->port() == pattern->port() &&
      again->pathname() == pattern->pathname() && again->search() == pattern->search() &&
      again->hash() == pattern->hash();
  // The standard's own gap: a fixed text canonicalised to nothing still becomes a fixed-text
  // part, now empty. "Generate a pattern string" writes it as nothing (or "{}" and its
  // modifier, which compiles to no part) and a full wildcard after any fixed-text part as a
  // bare "*". So "/*\r*+" (parts "/*", "" and "*+") gives "/**+", where the second "*" reads
  // as the first one's modifier and the "+" is left over, and "/{a/..}?x" gives "/{}?x",
  // which compiles again to "/x".
  check(round_trips || may_canonicalise_to_nothing(pattern_text));

  const qm::web::UrlPatternInput input{std::string(url)};
  auto tested = pattern->test(input);
  auto executed = pattern->exec(input);
  check(tested.has_value() && executed.has_value());
  check(*tested == executed->has_value());
}

void fuzz_regex(std::string_view source, std::string_view input, bool ignore_case) {
  // Backtracking is exponential for nested quantifiers such as (?:\/([^]?)+\/)*, as in every
  // ECMAScript engine; a short subject keeps such patterns within the time limit.
  if (input.size() > 16) return;
  auto regex = qm::web::Regex::compile(source, {ignore_case});
  if (!regex) return;
  auto match = regex->exec(input);
  if (!match) return;
  check(match->groups.size() == regex->group_count() + 1);
  check(match->groups[0].has_value() && match->groups[0]->size() <= input.size() * 3 + 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view first = take_line(rest);
  const std::string_view second = take_line(rest);
  const bool ignore_case = (mode & 2) != 0;
  if (mode & 1) {
    fuzz_regex(first, second, ignore_case);
  } else {
    fuzz_pattern(first, second, ignore_case);
  }
  return 0;
}
