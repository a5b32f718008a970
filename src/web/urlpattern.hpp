#pragma once
// WHATWG URL Pattern: compile a pattern from a constructor string or a URLPatternInit, then
// test or exec URLs against it. Errors (the standard's TypeErrors) are returned as texts.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "web/regex.hpp"

namespace qm::web {

struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> base_url;

  friend bool operator==(const UrlPatternInit&, const UrlPatternInit&) = default;
};

struct UrlPatternOptions {
  bool ignore_case = false;
};

// What test() and exec() take: a URL string or a URLPatternInit.
using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternComponentResult {
  std::string input;
  // Group name to value in pattern order; nullopt stands for undefined (an optional group
  // that did not take part).
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

struct UrlPatternResult {
  std::vector<UrlPatternInput> inputs;
  UrlPatternComponentResult protocol;
  UrlPatternComponentResult username;
  UrlPatternComponentResult password;
  UrlPatternComponentResult hostname;
  UrlPatternComponentResult port;
  UrlPatternComponentResult pathname;
  UrlPatternComponentResult search;
  UrlPatternComponentResult hash;
};

// Reads a constructor string ("https://example.com/:id") into its components, as the
// constructor does before compiling; callers may adjust the result and compile it as an init.
std::expected<UrlPatternInit, std::string> parse_url_pattern_constructor_string(
    std::string_view input);

class UrlPattern {
 public:
  // new URLPattern(input, baseURL?, options?): a constructor string without a protocol needs
  // a base URL.
  static std::expected<UrlPattern, std::string> create(
      std::string_view input, std::optional<std::string_view> base_url = std::nullopt,
      UrlPatternOptions options = {});
  // new URLPattern(init, options?)
  static std::expected<UrlPattern, std::string> create(const UrlPatternInit& init,
                                                       UrlPatternOptions options = {});

  // exec(): the match, nullopt when the input does not match (or does not parse); an error
  // when the call itself is invalid (an init together with a base URL).
  std::expected<std::optional<UrlPatternResult>, std::string> exec(
      const UrlPatternInput& input, std::optional<std::string_view> base_url = std::nullopt) const;
  std::expected<bool, std::string> test(
      const UrlPatternInput& input, std::optional<std::string_view> base_url = std::nullopt) const;
  // The common case: does this URL string match?
  bool matches(std::string_view url) const;

  // The normalised pattern string of each component.
  const std::string& protocol() const noexcept { return components_[0].pattern; }
  const std::string& username() const noexcept { return components_[1].pattern; }
  const std::string& password() const noexcept { return components_[2].pattern; }
  const std::string& hostname() const noexcept { return components_[3].pattern; }
  const std::string& port() const noexcept { return components_[4].pattern; }
  const std::string& pathname() const noexcept { return components_[5].pattern; }
  const std::string& search() const noexcept { return components_[6].pattern; }
  const std::string& hash() const noexcept { return components_[7].pattern; }
  bool has_regexp_groups() const noexcept;

  // Implementation detail, public so the compiler in urlpattern.cpp can build it.
  struct Component {
    std::string pattern;
    Regex regexp;
    std::vector<std::string> group_names;
    bool has_regexp_groups = false;
  };

 private:
  UrlPattern() = default;
  std::optional<std::array<std::string, 8>> match_inputs(const UrlPatternInput& input,
                                                         std::optional<std::string_view> base_url,
                                                         std::vector<UrlPatternInput>& inputs,
                                                         bool& type_error) const;

  std::vector<Component> components_;  // protocol, username, ..., hash
};

}  // namespace qm::web
