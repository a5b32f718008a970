/*
 * Parses RFC 3339 date-times strictly and writes them back out. Parsing uses a cursor that reads
 * fixed-width digit fields and literals. Every field and the offset are read before any range is
 * checked, so a syntax error is reported ahead of an out-of-range value. A leap second is folded
 * to 23:59:59.999999999. It is accepted only if that instant, moved to UTC, is the last second of
 * a month, which needs the conversions between civil dates and days since 1970. Formatting refuses
 * years that are not four digits and offsets with leftover seconds.
 */
#include "web/rfc3339.hpp"

#include <cstdio>

namespace qm::web {
namespace {

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool is_leap_year(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1-12, because it indexes kDays. parse_rfc3339 checks it before calling, and
  // civil_from_days only yields 1-12.
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day ends the counted year. era is a 400-year cycle of 146097 days, floored for negative years.
  // Example 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097+135080-719468 =
  // 0.
  y -= m <= 2;
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  auto yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Inverse of days_from_civil. Adding 719468 moves the origin to 0000-03-01, and then year of era,
// March-based day of year and month are recovered. mp 10 and 11 are January and February of the
// next calendar year, hence the +1 when m <= 2.
CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  auto doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

std::string component_failed(std::string_view name) {
  return "the '" + std::string(name) + "' component could not be parsed";
}

std::string out_of_range(std::string_view name, long minimum, long maximum, bool depends) {
  return std::string(name) + " must be in the range " + std::to_string(minimum) +
         "..=" + std::to_string(maximum) + (depends ? ", given values of other parameters" : "");
}

const std::string kBadLiteral = "a character literal was not valid";

// Each reader either consumes what it matched and returns true, or leaves the position where it
// was and returns false.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool done() const { return at_ == text_.size(); }

  bool literal(char c) {
    if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
    return false;
  }
  bool literal_any_case(char upper) {
    // upper must be an uppercase ASCII letter; its lowercase form is derived by offset.
    return literal(upper) || literal(static_cast<char>(upper - 'A' + 'a'));
  }
  bool digit(unsigned& out) {
    if (at_ >= text_.size() || text_[at_] < '0' || text_[at_] > '9') return false;
    out = static_cast<unsigned>(text_[at_++] - '0');
    return true;
  }
  // Reads exactly count digits. On a short run the cursor returns to where it started, so a
  // failure consumes nothing.
  bool digits(std::size_t count, unsigned& out) {
    std::size_t start = at_;
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      unsigned d = 0;
      if (!digit(d)) {
        at_ = start;
        return false;
      }
      value = value * 10 + d;
    }
    out = value;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Reads the offset after the seconds (and fraction) into seconds east of UTC.
std::expected<std::int32_t, std::string> read_offset(Reader& in) {
  if (in.literal_any_case('Z')) return 0;
  // A sign of 0 means neither '+' nor '-' followed. That case is reported below as an unparsable
  // offset hour.
  int sign = in.literal('+') ? 1 : in.literal('-') ? -1 : 0;
  unsigned hours = 0;
  unsigned minutes = 0;
  // Hours over 23 fail as an unparsable component, not as a range error.
  if (sign == 0 || !in.digits(2, hours) || hours > 23)
    return std::unexpected(component_failed("offset hour"));
  if (!in.literal(':')) return std::unexpected(kBadLiteral);
  if (!in.digits(2, minutes)) return std::unexpected(component_failed("offset minute"));
  if (minutes > 59) return std::unexpected(out_of_range("offset minute", -59, 59, false));
  // For example, -05:30 gives -(5*3600 + 30*60) = -19800.
  return sign * static_cast<std::int32_t>(hours * 3600 + minutes * 60);
}

// True when the UTC time of t is 23:59:59.999999999 on the last day of its month: the only
// place a leap second can stand in for.
bool is_leap_second_place(const OffsetDateTime& t) {
  if (t.nanosecond != 999'999'999) return false;
  // Local wall time becomes UTC seconds since 1970 by subtracting the east offset.
  std::int64_t seconds = days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600 +
                         t.minute * 60 + t.second - t.offset_seconds;
  // Floor division keeps the second of day non-negative before 1970. For example, seconds -1 gives
  // days -1 and second of day 86399.
  std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  CivilDate utc = civil_from_days(days);
  // 86399 is 23:59:59 UTC, and that day must also be the last day of its month.
  return seconds - days * 86400 == 86399 && utc.day == days_in_month(utc.year, utc.month);
}

}  // namespace

std::expected<OffsetDateTime, std::string> parse_rfc3339(std::string_view text) {
  Reader in(text);
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Fields are read as unsigned and are range-checked only after the offset and the end of input
  // have been read.
  if (!in.digits(4, year)) return std::unexpected(component_failed("year"));
  if (!in.literal('-')) return std::unexpected(kBadLiteral);
  if (!in.digits(2, month)) return std::unexpected(component_failed("month"));
  if (!in.literal('-')) return std::unexpected(kBadLiteral);
  if (!in.digits(2, day)) return std::unexpected(component_failed("day"));
  if (!in.literal_any_case('T')) return std::unexpected(kBadLiteral);
  if (!in.digits(2, hour)) return std::unexpected(component_failed("hour"));
  if (!in.literal(':')) return std::unexpected(kBadLiteral);
  if (!in.digits(2, minute)) return std::unexpected(component_failed("minute"));
  if (!in.literal(':')) return std::unexpected(kBadLiteral);
  if (!in.digits(2, second)) return std::unexpected(component_failed("second"));

  std::uint32_t nanosecond = 0;
  if (in.literal('.')) {
    unsigned d = 0;
    if (!in.digit(d)) return std::unexpected(component_failed("subsecond"));
    // scale is the weight of the next digit in nanoseconds. After the ninth digit it reaches 0, so
    // later digits are consumed but add nothing. For example, ".5" gives 500000000.
    std::uint32_t scale = 100'000'000;
    do {
      nanosecond += d * scale;  // digits past nanoseconds add zero
      scale /= 10;
    } while (in.digit(d));
  }
  auto offset = read_offset(in);
  if (!offset) return std::unexpected(offset.error());
  if (!in.done())
    return std::unexpected("unexpected trailing characters; the end of input was expected");

  if (month < 1 || month > 12) return std::unexpected(out_of_range("month", 1, 12, false));
  unsigned last_day = days_in_month(year, month);
  // The limit depends on year and month, which is why the message carries the dependency note.
  if (day < 1 || day > last_day) return std::unexpected(out_of_range("day", 1, last_day, true));
  // A 60th second is held as 59.999999999 before the range checks, so it passes the second test.
  // Whether it may stand is decided below, once the offset is known.
  bool leap_second = second == 60;
  if (leap_second) {
    second = 59;
    nanosecond = 999'999'999;
  }
  if (hour > 23) return std::unexpected(out_of_range("hour", 0, 23, false));
  if (minute > 59) return std::unexpected(out_of_range("minute", 0, 59, false));
  if (second > 59) return std::unexpected(out_of_range("second", 0, 59, false));

  OffsetDateTime t;
  t.year = static_cast<std::int32_t>(year);
  t.month = static_cast<std::uint8_t>(month);
  t.day = static_cast<std::uint8_t>(day);
  t.hour = static_cast<std::uint8_t>(hour);
  t.minute = static_cast<std::uint8_t>(minute);
  t.second = static_cast<std::uint8_t>(second);
  t.nanosecond = nanosecond;
  t.offset_seconds = *offset;
  // For example, 1990-12-31T15:59:60-08:00 is 23:59:60 UTC on the last day of December and is
  // accepted.
  if (leap_second && !is_leap_second_place(t))
    return std::unexpected(out_of_range("second", 0, 59, true));
  return t;
}

std::expected<std::string, std::string> format_rfc3339(const OffsetDateTime& t) {
  // Only four-digit years and whole-minute offsets fit the fixed layout written below.
  if (t.year < 0 || t.year > 9999 || t.offset_seconds % 60 != 0)
    return std::unexpected(std::string("Failed to format date"));
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02u:%02u:%02u", t.year,
                        unsigned{t.month}, unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute},
                        unsigned{t.second});
  std::string out(buffer, static_cast<std::size_t>(n));
  if (t.nanosecond != 0) {
    n = std::snprintf(buffer, sizeof buffer, ".%09u", static_cast<unsigned>(t.nanosecond));
    std::string fraction(buffer, static_cast<std::size_t>(n));
    // Trailing zeros of the nine-digit fraction are cut, so 500000000 is written as ".5". The
    // value is non-zero, so a non-zero digit is always found.
    out += fraction.substr(0, fraction.find_last_not_of('0') + 1);
  }
  // A zero offset is always written as Z, so input with -00:00 or +00:00 comes back as Z.
  if (t.offset_seconds == 0) return out + "Z";
  // For example, -19800 seconds gives 330 minutes, written as -05:30.
  std::int32_t minutes = (t.offset_seconds < 0 ? -t.offset_seconds : t.offset_seconds) / 60;
  n = std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", t.offset_seconds < 0 ? '-' : '+',
                    static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
  return out + std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace qm::web
