#pragma once
// URL Pattern pattern strings: parsing into parts, and generating the regular expression and
// the normalised pattern string from them.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::web::urlpattern {

enum class PartType : std::uint8_t { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class PartModifier : std::uint8_t { none, optional, zero_or_more, one_or_more };

struct Part {
  PartType type = PartType::fixed_text;
  std::u32string value;  // fixed text, or the regexp of a regexp part
  PartModifier modifier = PartModifier::none;
  std::u32string name;
  std::u32string prefix;
  std::u32string suffix;
};

struct PartOptions {
  std::optional<char32_t> delimiter;
  std::optional<char32_t> prefix;
  bool ignore_case = false;
};

inline constexpr PartOptions kDefaultOptions{};
inline constexpr PartOptions kHostnameOptions{U'.', std::nullopt, false};
inline constexpr PartOptions kPathnameOptions{U'/', U'/', false};

// Canonicalises fixed text of one component (UTF-8 in and out); an error is a TypeError.
using EncodingCallback = std::expected<std::string, std::string> (*)(std::string_view);

std::expected<std::vector<Part>, std::string> parse_pattern_string(std::u32string_view input,
                                                                   const PartOptions& options,
                                                                   EncodingCallback encode);

struct GeneratedRegexp {
  std::u32string source;
  std::vector<std::u32string> names;
};
GeneratedRegexp generate_regexp(const std::vector<Part>& parts, const PartOptions& options);
std::u32string generate_pattern_string(const std::vector<Part>& parts, const PartOptions& options);

std::u32string escape_regexp_string(std::u32string_view input);
std::u32string escape_pattern_string(std::u32string_view input);

}  // namespace qm::web::urlpattern
