#include "web/ascii.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qm::web {
namespace {

// Only A-Z change: bytes from 0x80 (UTF-8 sequences, Latin-1 letters that a locale would
// lower) and the neighbours of the letter range stay as they are.
TEST(Ascii, LowerCasesOnlyAsciiLetters) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Content-TYPE", "content-type"},
      {"@AZ[`az{", "@az[`az{"},
      {"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},
      {"\xC0\xDE\xFF", "\xC0\xDE\xFF"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ascii_lowercase(c.in), c.out) << c.in;
  EXPECT_EQ(ascii_lower(U'Q'), U'q');
  EXPECT_EQ(ascii_lower(U'\u00C9'), U'\u00C9');

  EXPECT_TRUE(ascii_iequals("ETag", "etag"));
  EXPECT_FALSE(ascii_iequals("ETag", "etags"));
  EXPECT_FALSE(ascii_iequals("\xC3\x89", "\xC3\xA9"));
  EXPECT_FALSE(ascii_iequals("[", "{"));
}

}  // namespace
}  // namespace qm::web
