#pragma once
// Semantic Versioning 2.0.0: parsing with position-exact failure texts, normalised text, and an
// ordering that goes on to build metadata where the standard's precedence stops, so that every
// two different versions are ordered (0.1.7+1 is newer than 0.1.7).

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qm::web {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // pre-release identifiers joined by '.'; empty when there is none
  std::string build;  // build metadata identifiers joined by '.'; empty when there is none

  std::string to_string() const;  // MAJOR.MINOR.PATCH[-PRE][+BUILD]

  // Field-wise equality is the same as ordering-equality: no two spellings share a rank.
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
  friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
};

// No surrounding white space and no leading 'v' are accepted.
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

}  // namespace qm::web
