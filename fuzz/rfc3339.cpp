// RFC 3339: every accepted date-time must be writable, and the written form must read back to
// the same value and write the same text again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "web/rfc3339.hpp"

static void check(bool holds) {
  if (!holds) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto t = qm::web::parse_rfc3339(text);
  if (!t) {
    check(!t.error().empty());
    return 0;
  }
  check(t->month >= 1 && t->month <= 12 && t->day >= 1 && t->day <= 31 && t->hour < 24 &&
        t->minute < 60 && t->second < 60 && t->nanosecond < 1'000'000'000);
  auto written = qm::web::format_rfc3339(*t);
  check(written.has_value());
  auto again = qm::web::parse_rfc3339(*written);
  check(again.has_value() && *again == *t);
  check(qm::web::format_rfc3339(*again) == written);
  return 0;
}
