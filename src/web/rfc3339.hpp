#pragma once
// RFC 3339 date-times: a strict parser (failure texts name the component or literal that did not
// fit) and the writer used to hand a parsed time back to pages.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qm::web {

struct OffsetDateTime {
  std::int32_t year = 1970;
  std::uint8_t month = 1;  // 1-12
  std::uint8_t day = 1;    // 1-31
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;  // a leap second is held as 59 with nanosecond 999999999
  std::uint32_t nanosecond = 0;
  std::int32_t offset_seconds = 0;  // east of UTC

  friend bool operator==(const OffsetDateTime&, const OffsetDateTime&) = default;
};

// Accepts "T"/"t", "Z"/"z", fractions of any length (digits past the ninth are dropped) and a
// leap second only where one can fall (23:59:60 UTC on the last day of a month).
std::expected<OffsetDateTime, std::string> parse_rfc3339(std::string_view text);

// YYYY-MM-DDTHH:MM:SS, a fraction only when non-zero (trailing zeros dropped), then "Z" for a zero
// offset or +HH:MM/-HH:MM. Fails with "Failed to format date" for years outside 0-9999 and for
// offsets with seconds.
std::expected<std::string, std::string> format_rfc3339(const OffsetDateTime& time);

}  // namespace qm::web
