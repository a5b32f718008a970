/*
 * Checks the RFC 3339 parser and writer together. Each accepted text is parsed, written back, and
 * compared with a canonical form, so the test fixes how input is normalised as well as what is
 * accepted. Each refused text is checked by its exact error message, which names the first
 * component or range that failed. A short table fixes which error is reported when several apply.
 * The writer is also tested on its own, with structs it must refuse.
 */
#include "web/rfc3339.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::web {
namespace {

// The second text of each case is the normalised form. Lowercase 't' and 'z' become uppercase, and
// a zero offset of either sign becomes 'Z'. Trailing zeros of the fraction are dropped, and digits
// past the ninth are cut, so .123456789123 is written as .123456789. A second of 60 is written as
// 59.999999999, and its offset is kept unchanged.
TEST(Rfc3339, WritesBackWhatItParsed) {
  struct Case {
    std::string text;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"2024-05-01T08:00:00Z", "2024-05-01T08:00:00Z"},
      {"2024-05-01T08:00:00.500+08:00", "2024-05-01T08:00:00.5+08:00"},
      {"2024-05-01t08:00:00z", "2024-05-01T08:00:00Z"},
      {"2024-05-01T08:00:00.000Z", "2024-05-01T08:00:00Z"},
      {"2024-05-01T08:00:00+00:00", "2024-05-01T08:00:00Z"},
      {"2024-05-01T08:00:00-00:00", "2024-05-01T08:00:00Z"},
      {"2024-05-01T08:00:00-05:30", "2024-05-01T08:00:00-05:30"},
      {"2024-05-01T08:00:00-00:30", "2024-05-01T08:00:00-00:30"},
      {"2024-05-01T08:00:00.123456789123Z", "2024-05-01T08:00:00.123456789Z"},
      {"2024-05-01T08:00:00.000000001Z", "2024-05-01T08:00:00.000000001Z"},
      {"2024-05-01T08:00:00.1200+23:59", "2024-05-01T08:00:00.12+23:59"},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59.999999999-23:59", "9999-12-31T23:59:59.999999999-23:59"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
      {"2000-02-29T00:00:00Z", "2000-02-29T00:00:00Z"},
      // A leap second is kept as the last representable instant of its minute.
      {"2016-12-31T23:59:60Z", "2016-12-31T23:59:59.999999999Z"},
      {"2024-06-30T23:59:60.5Z", "2024-06-30T23:59:59.999999999Z"},
      {"2017-01-01T08:59:60+09:00", "2017-01-01T08:59:59.999999999+09:00"},
      {"2016-12-31T18:29:60-05:30", "2016-12-31T18:29:59.999999999-05:30"},
  };
  for (const auto& c : cases) {
    auto t = parse_rfc3339(c.text);
    // ASSERT stops the loop at the first failure, so *t is never dereferenced on an error result.
    // The message shows the input and the parser's reason.
    ASSERT_TRUE(t) << c.text << ": " << t.error();
    auto written = format_rfc3339(*t);
    ASSERT_TRUE(written) << c.text;
    EXPECT_EQ(*written, c.written) << c.text;
  }
  auto t = parse_rfc3339("2024-05-01T08:09:10.25-05:30");
  ASSERT_TRUE(t);
  // Checks the stored fields directly. A fraction of .25 becomes 250000000 nanoseconds, and -05:30
  // becomes -(5*3600 + 30*60) = -19800 offset seconds.
  EXPECT_EQ(*t, (OffsetDateTime{2024, 5, 1, 8, 9, 10, 250'000'000, -(5 * 3600 + 30 * 60)}));
}

// Syntax errors are reported as parsing meets them. A field that is short or not digits names its
// component, a wrong separator gives the literal message, and extra text after a complete value
// gives the trailing message. A second of 60 passes syntax. It is refused with 'given values of
// other parameters' when its UTC instant is not accepted as a leap second; for example,
// 23:59:60+01:00 is 22:59 UTC.
TEST(Rfc3339, RefusesWithTheComponentThatDidNotFit) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string literal = "a character literal was not valid";
  const std::string trailing = "unexpected trailing characters; the end of input was expected";
  // The day range in a message depends on month and year. It is 28 for February 2023 and February
  // 1900, since a century year must divide by 400 to be a leap year. It is 29 for February 2024,
  // 30 for April and 31 for January.
  const std::vector<Case> cases = {
      {"", "the 'year' component could not be parsed"},
      {"24-05-01T08:00:00Z", "the 'year' component could not be parsed"},
      {"\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94-05-01T08:00:00Z",
       "the 'year' component could not be parsed"},
      {"2024/05/01T08:00:00Z", literal},
      {"2024-5-01T08:00:00Z", "the 'month' component could not be parsed"},
      {"2024-05-1T08:00:00Z", "the 'day' component could not be parsed"},
      {"2024-05-01 08:00:00Z", literal},
      {"2024-05-01", literal},
      {"2024-05-01T8:00:00Z", "the 'hour' component could not be parsed"},
      {"2024-05-01T08-00:00Z", literal},
      {"2024-05-01T08:0:00Z", "the 'minute' component could not be parsed"},
      {"2024-05-01T08:00", literal},
      {"2024-05-01T08:00:0Z", "the 'second' component could not be parsed"},
      {"2024-05-01T08:00:00.Z", "the 'subsecond' component could not be parsed"},
      {"2024-05-01T08:00:00", "the 'offset hour' component could not be parsed"},
      {"2024-05-01T08:00:00X", "the 'offset hour' component could not be parsed"},
      {"2024-05-01T08:00:00+8:00", "the 'offset hour' component could not be parsed"},
      {"2024-05-01T08:00:00+24:00", "the 'offset hour' component could not be parsed"},
      {"2024-05-01T08:00:00+08", literal},
      {"2024-05-01T08:00:00+0800", literal},
      {"2024-05-01T08:00:00+08:6", "the 'offset minute' component could not be parsed"},
      {"2024-05-01T08:00:00+08:60", "offset minute must be in the range -59..=59"},
      {"2024-05-01T08:00:00Z ", trailing},
      {"2024-05-01T08:00:00+08:00:00", trailing},
      {"2024-13-01T00:00:00Z", "month must be in the range 1..=12"},
      {"2024-00-01T00:00:00Z", "month must be in the range 1..=12"},
      {"2023-02-29T00:00:00Z", "day must be in the range 1..=28, given values of other parameters"},
      {"2024-04-31T00:00:00Z", "day must be in the range 1..=30, given values of other parameters"},
      {"2024-01-00T00:00:00Z", "day must be in the range 1..=31, given values of other parameters"},
      {"1900-02-29T00:00:00Z", "day must be in the range 1..=28, given values of other parameters"},
      {"2024-05-01T24:00:00Z", "hour must be in the range 0..=23"},
      {"2024-05-01T08:60:00Z", "minute must be in the range 0..=59"},
      {"2024-05-01T08:00:61Z", "second must be in the range 0..=59"},
      {"2024-05-01T23:59:60Z",
       "second must be in the range 0..=59, given values of other parameters"},
      {"2016-12-31T23:59:60+01:00",
       "second must be in the range 0..=59, given values of other parameters"},
      // Which problem wins: syntax first, then the offset, then the fields in order.
      {"2024-13-01T00:00:00Zjunk", trailing},
      {"2024-13-01T00:00:00+08:99", "offset minute must be in the range -59..=59"},
      {"2024-13-32T25:61:61Z", "month must be in the range 1..=12"},
      {"2024-02-30T25:00:00Z", "day must be in the range 1..=29, given values of other parameters"},
      {"2016-12-31T24:59:60Z", "hour must be in the range 0..=23"},
  };
  // ASSERT_FALSE runs before t.error() is read, so error() is only taken from a failed result.
  for (const auto& c : cases) {
    auto t = parse_rfc3339(c.text);
    ASSERT_FALSE(t) << c.text;
    EXPECT_EQ(t.error(), c.message) << c.text;
  }
}

// The writer accepts years 0 through 9999 and offsets that are a whole number of minutes. An
// offset of 30 or -3601 seconds leaves seconds over, so both are refused.
TEST(Rfc3339, WriterRefusesYearsOutsideFourDigitsAndOffsetSeconds) {
  const OffsetDateTime good{2024, 5, 1, 8, 0, 0, 0, 0};
  // The unary + turns each captureless lambda into a plain function pointer, which gives the
  // braced list a single element type for the range-for.
  for (auto change :
       {+[](OffsetDateTime& t) { t.year = -1; }, +[](OffsetDateTime& t) { t.year = 10000; },
        +[](OffsetDateTime& t) { t.offset_seconds = 30; },
        +[](OffsetDateTime& t) { t.offset_seconds = -3601; }}) {
    // Each case changes one field of a fresh copy of good, so only that field can cause the
    // refusal.
    OffsetDateTime t = good;
    change(t);
    auto written = format_rfc3339(t);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Failed to format date");
  }
  // The unchanged struct writes successfully, which shows that each refusal above comes from the
  // one changed field.
  EXPECT_EQ(format_rfc3339(good).value(), "2024-05-01T08:00:00Z");
}

}  // namespace
}  // namespace qm::web
