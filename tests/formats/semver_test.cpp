/*
 * Tests the semantic-version parser, its to_string writer and its ordering. Accepted texts must
 * write back unchanged. That includes build metadata with leading zeros and a numeric pre-release
 * identifier too large for 64 bits. Refusals are matched by exact message, which names the
 * offending character and the part being parsed. That character is quoted as one whole UTF-8
 * character, escaped when it would not show. The ordering test compares every pair in a strictly
 * ascending list against the order of their indices.
 */
#include "web/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::web {
namespace {

// 18446744073709551615 is the largest 64-bit unsigned value and is accepted as a major number.
// '1.2.3-0' shows that a lone zero is not a leading zero. Build metadata such as '001' may keep
// leading zeros, and hyphens may repeat inside an identifier.
TEST(SemanticVersion, ParsesAndWritesBackTheSameText) {
  for (std::string text : {"0.0.0", "1.2.3", "18446744073709551615.0.0", "1.2.3-alpha.1+build.01",
                           "1.2.3-0", "1.2.3+001", "1.2.3-a-b--c", "1.0.0-x.7.z.92",
                           "1.2.3-99999999999999999999999", "1.2.3+-"}) {
    auto v = parse_semantic_version(text);
    ASSERT_TRUE(v) << text << ": " << v.error();
    EXPECT_EQ(v->to_string(), text);
  }
  // pre holds the text after the leading '-' and build holds the text after the '+'; neither keeps
  // its separator.
  auto v = parse_semantic_version("10.20.30-rc.1+sha.5114f85");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 10u);
  EXPECT_EQ(v->minor, 20u);
  EXPECT_EQ(v->patch, 30u);
  EXPECT_EQ(v->pre, "rc.1");
  EXPECT_EQ(v->build, "sha.5114f85");
}

// Messages show where parsing stopped. If input ends early, the message names the number being
// read, so '1.2' is still in minor. A bad first character gives 'while parsing', and a bad
// character after a complete part gives 'after'. A value one above the 64-bit maximum overflows.
// An identifier with no allowed character is an empty segment, even when the character present is
// outside ASCII.
TEST(SemanticVersion, RefusesWithPositionExactTexts) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Pre-release identifiers that are all digits may not have a leading zero, as '1.2.3-a.00'
  // shows, while build identifiers may. Only one '+' can start build metadata, so in '1.2.3-a+b+c'
  // the second '+' is refused.
  const std::vector<Case> cases = {
      {"", "empty string, expected a semver version"},
      {"1", "unexpected end of input while parsing major version number"},
      {"1.", "unexpected end of input while parsing minor version number"},
      {"1.2", "unexpected end of input while parsing minor version number"},
      {"1.2.", "unexpected end of input while parsing patch version number"},
      {"a.2.3", "unexpected character 'a' while parsing major version number"},
      {" 1.2.3", "unexpected character ' ' while parsing major version number"},
      {"v1.2.3", "unexpected character 'v' while parsing major version number"},
      {"1.x.3", "unexpected character 'x' while parsing minor version number"},
      {"1.2.-3", "unexpected character '-' while parsing patch version number"},
      {"1x", "unexpected character 'x' after major version number"},
      {"1.2x", "unexpected character 'x' after minor version number"},
      {"1.2.3 ", "unexpected character ' ' after patch version number"},
      {"1.2.3.4", "unexpected character '.' after patch version number"},
      {"1.2.3-a b", "unexpected character ' ' after pre-release identifier"},
      {"1.2.3+b!", "unexpected character '!' after build metadata"},
      {"1.2.3-a+b+c", "unexpected character '+' after build metadata"},
      {"01.2.3", "invalid leading zero in major version number"},
      {"1.00.3", "invalid leading zero in minor version number"},
      {"1.2.03", "invalid leading zero in patch version number"},
      {"1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"1.2.3-a.00", "invalid leading zero in pre-release identifier"},
      {"18446744073709551616.0.0", "value of major version number exceeds u64::MAX"},
      {"0.99999999999999999999.0", "value of minor version number exceeds u64::MAX"},
      {"0.0.99999999999999999999", "value of patch version number exceeds u64::MAX"},
      {"1.2.3-", "empty identifier segment in pre-release identifier"},
      {"1.2.3-a..b", "empty identifier segment in pre-release identifier"},
      {"1.2.3-a.", "empty identifier segment in pre-release identifier"},
      {"1.2.3-+b", "empty identifier segment in pre-release identifier"},
      {"1.2.3-\xC3\xA9", "empty identifier segment in pre-release identifier"},
      {"1.2.3+", "empty identifier segment in build metadata"},
      {"1.2.3+a..b", "empty identifier segment in build metadata"},
      // The quoted character is one whole UTF-8 character, escaped when it would not show.
      {"1.2.3\xC3\xA9", "unexpected character '\xC3\xA9' after patch version number"},
      {"1.2.3\n", "unexpected character '\\n' after patch version number"},
      {std::string("1.2.3\0", 6), "unexpected character '\\0' after patch version number"},
      {"1.2.3'", "unexpected character '\\'' after patch version number"},
      {"1.2.3\xE2\x80\x8B", "unexpected character '\\u{200b}' after patch version number"},
      {"1.2.3-a\xCC\x81", "unexpected character '\\u{301}' after pre-release identifier"},
      {"1.2.3\xFF", "unexpected character '\xEF\xBF\xBD' after patch version number"},
  };
  // error() is read only after ASSERT_FALSE has confirmed the parse failed.
  for (const auto& c : cases) {
    auto v = parse_semantic_version(c.text);
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error(), c.message) << c.text;
  }
}

// Numeric pre-release identifiers compare by value (2 < 10), even past 64 bits, and sort below
// alphanumeric ones. Alphanumeric identifiers compare byte by byte, so 'Beta' comes before 'alpha'
// and 'alpha' before 'alpha-b'. A pre-release sorts before its release. Build metadata breaks ties
// only after precedence: no build comes first, then '0' < '00' < '1' < '01', which is value and
// then length.
TEST(SemanticVersion, OrdersByPrecedenceThenBuildMetadata) {
  // Strictly ascending.
  const std::vector<std::string> ascending = {"0.1.6",
                                              "0.1.7-1",
                                              "0.1.7-2",
                                              "0.1.7-10",
                                              "0.1.7-Beta",
                                              "0.1.7-alpha",
                                              "0.1.7-alpha.1",
                                              "0.1.7-alpha.beta",
                                              "0.1.7-alpha-b",
                                              "0.1.7-beta.2",
                                              "0.1.7-beta.11",
                                              "0.1.7-rc.1",
                                              "0.1.7-rc.1+5",
                                              "0.1.7",
                                              "0.1.7+0",
                                              "0.1.7+00",
                                              "0.1.7+1",
                                              "0.1.7+01",
                                              "0.1.7+001",
                                              "0.1.7+2",
                                              "0.1.7+9",
                                              "0.1.7+10",
                                              "0.1.7+10.a",
                                              "0.1.7+A",
                                              "0.1.7+a",
                                              "0.1.7+a.1",
                                              "0.1.7+b",
                                              "0.1.8-beta.1",
                                              "0.1.8",
                                              "0.2.0",
                                              "1.0.0-9",
                                              "1.0.0-99999999999999999999999",
                                              "1.0.0",
                                              "10.0.0",
                                              "18446744073709551615.0.0"};
  std::vector<SemanticVersion> versions;
  for (const auto& text : ascending) {
    auto v = parse_semantic_version(text);
    ASSERT_TRUE(v) << text;
    versions.push_back(*v);
  }
  // Every pair is compared both ways and with itself. == must hold only on the diagonal, so the
  // same precedence with different build text must not compare equal.
  for (std::size_t i = 0; i < versions.size(); ++i) {
    for (std::size_t j = 0; j < versions.size(); ++j) {
      // Index order gives the expected std::strong_ordering, because the list is strictly
      // ascending.
      auto expected = i <=> j;
      EXPECT_EQ(versions[i] <=> versions[j], expected) << ascending[i] << " vs " << ascending[j];
      EXPECT_EQ(versions[i] == versions[j], i == j) << ascending[i] << " vs " << ascending[j];
    }
  }
}

}  // namespace
}  // namespace qm::web
