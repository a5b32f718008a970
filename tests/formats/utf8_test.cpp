#include "web/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qm::web {
namespace {

constexpr char32_t kBad = 0xFFFFFFFF;

// (code point, bytes) for each step, kBad for an ill-formed one (which decodes to U+FFFD).
std::vector<std::pair<char32_t, std::size_t>> steps(std::string_view text) {
  std::vector<std::pair<char32_t, std::size_t>> out;
  while (!text.empty()) {
    const Utf8Char c = next_utf8(text);
    if (!c.valid) {
      EXPECT_EQ(c.code_point, U'\uFFFD');
    }
    out.emplace_back(c.valid ? c.code_point : kBad, c.length);
    text.remove_prefix(c.length);
  }
  return out;
}

TEST(Utf8, DecodesWellFormedTextAndStepsOverEachMaximalIllFormedSubpart) {
  using Steps = std::vector<std::pair<char32_t, std::size_t>>;
  constexpr char32_t r = kBad;
  struct Case {
    std::string in;
    Steps out;
  };
  const Case cases[] = {
      {"a", {{U'a', 1}}},
      {"\xC2\x80\xDF\xBF", {{0x80, 2}, {0x7FF, 2}}},
      {"\xE0\xA0\x80\xEF\xBF\xBD", {{0x800, 3}, {0xFFFD, 3}}},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {{0x10000, 4}, {0x10FFFF, 4}}},
      {"\xC0\xAF", {{r, 1}, {r, 1}}},                          // overlong, lead never valid
      {"\xE0\x9F\xBF", {{r, 1}, {r, 1}, {r, 1}}},              // overlong three bytes
      {"\xF0\x8F\xBF\xBF", {{r, 1}, {r, 1}, {r, 1}, {r, 1}}},  // overlong four bytes
      {"\xED\xA0\x80", {{r, 1}, {r, 1}, {r, 1}}},              // a surrogate
      {"\xF4\x90\x80\x80", {{r, 1}, {r, 1}, {r, 1}, {r, 1}}},  // above U+10FFFF
      {"\xF5\x80", {{r, 1}, {r, 1}}},
      {"\xE2\x82", {{r, 2}}},                       // cut short at the end
      {"\xF0\x9F\x98x", {{r, 3}, {U'x', 1}}},       // cut short by ASCII
      {"\xE2\xE2\x82\xAC", {{r, 1}, {0x20AC, 3}}},  // cut short by a new lead
      {"\x80", {{r, 1}}},                           // lone continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(steps(c.in), c.out) << c.in;
}

TEST(Utf8, EncodesEveryLengthAndReplacesWhatHasNoEncoding) {
  std::string out;
  for (char32_t c : {U'a', char32_t(0x7FF), char32_t(0x800), char32_t(0xFFFF), char32_t(0x10000),
                     char32_t(0x10FFFF)}) {
    out.clear();
    append_utf8(out, c);
    const Utf8Char back = next_utf8(out);
    EXPECT_TRUE(back.valid);
    EXPECT_EQ(back.code_point, c);
    EXPECT_EQ(back.length, out.size());
  }
  // No encoding: a surrogate, and anything above U+10FFFF.
  for (char32_t c : {char32_t(0xDC00), char32_t(0x110000), char32_t(0x7FFFFFFF)}) {
    out.clear();
    append_utf8(out, c);
    EXPECT_EQ(out, "\xEF\xBF\xBD") << std::hex << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
}  // namespace qm::web
