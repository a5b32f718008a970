/*
 * Parses semantic versions with a single-pass cursor that stores the first failure message and
 * stops. run() reads major, minor and patch, then an optional '-' pre-release list and an optional
 * '+' build list. Any leftover character is reported against the last part read. Ordering compares
 * the three numbers, puts a release above its pre-releases, then compares dot-separated identifier
 * lists: first pre-release, then build metadata. Versions that differ only in build are therefore
 * still ordered.
 */
#include "web/semver.hpp"

#include <algorithm>
#include <limits>

#include "web/json_record.hpp"

namespace qm::web {
namespace {

enum class Part { major, minor, patch, pre, build };

std::string_view part_name(Part part) {
  switch (part) {
    case Part::major:
      return "major version number";
    case Part::minor:
      return "minor version number";
    case Part::patch:
      return "patch version number";
    case Part::pre:
      return "pre-release identifier";
    case Part::build:
      break;
  }
  return "build metadata";
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Only ASCII letters, digits and '-' may appear in an identifier.
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool is_numeric(std::string_view identifier) {
  return std::all_of(identifier.begin(), identifier.end(), is_digit);
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::expected<SemanticVersion, std::string> run() {
    if (text_.empty())
      return std::unexpected(std::string("empty string, expected a semver version"));
    SemanticVersion v;
    // Stops at the first failing step, which has already stored its message in error_.
    if (!number(Part::major, v.major) || !dot(Part::major) || !number(Part::minor, v.minor) ||
        !dot(Part::minor) || !number(Part::patch, v.patch))
      return std::unexpected(error_);
    // Records which part the leftover text follows, for the error message. For example, "1.2.3x"
    // is reported as a character after the patch version number.
    Part last = Part::patch;
    if (peek('-')) {
      last = Part::pre;
      if (!identifiers(Part::pre, v.pre)) return std::unexpected(error_);
    }
    if (peek('+')) {
      last = Part::build;
      if (!identifiers(Part::build, v.build)) return std::unexpected(error_);
    }
    if (at_ < text_.size()) return std::unexpected(unexpected_after(last));
    return v;
  }

 private:
  bool peek(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  // Stores the message and returns false, so callers can write return fail(...).
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  std::string unexpected_after(Part part) const {
    return "unexpected character " + quote_first_char(text_.substr(at_)) + " after " +
           std::string(part_name(part));
  }

  // Where a number or identifier should start but nothing usable follows.
  bool nothing_usable(Part part) {
    if (at_ >= text_.size())
      return fail("unexpected end of input while parsing " + std::string(part_name(part)));
    return fail("unexpected character " + quote_first_char(text_.substr(at_)) + " while parsing " +
                std::string(part_name(part)));
  }

  bool number(Part part, std::uint64_t& out) {
    std::size_t start = at_;
    std::uint64_t value = 0;
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    while (at_ < text_.size() && is_digit(text_[at_])) {
      // value is still 0 past the first digit only when that digit was 0. So "01" and "00" fail,
      // while "0" and "10" pass.
      if (at_ > start && value == 0)
        return fail("invalid leading zero in " + std::string(part_name(part)));
      auto digit = static_cast<std::uint64_t>(text_[at_] - '0');
      // Checked before multiplying: value*10+digit fits only when value <= (max-digit)/10. So
      // 18446744073709551615 is accepted and 18446744073709551616 fails.
      if (value > (kMax - digit) / 10)
        return fail("value of " + std::string(part_name(part)) + " exceeds u64::MAX");
      value = value * 10 + digit;
      ++at_;
    }
    // No digit at all where a number must start.
    if (at_ == start) return nothing_usable(part);
    out = value;
    return true;
  }

  bool dot(Part part) {
    if (peek('.')) return true;
    if (at_ >= text_.size())
      return fail("unexpected end of input while parsing " + std::string(part_name(part)));
    return fail(unexpected_after(part));
  }

  // Dot-separated identifiers; the text after them is left for the caller.
  bool identifiers(Part part, std::string& out) {
    std::size_t start = at_;
    while (true) {
      // Every segment must be non-empty, so "1.2.3-", "1.2.3-a..b" and a trailing '.' all fail.
      std::size_t segment = at_;
      while (at_ < text_.size() && is_identifier_char(text_[at_])) ++at_;
      std::string_view identifier = text_.substr(segment, at_ - segment);
      if (identifier.empty())
        return fail("empty identifier segment in " + std::string(part_name(part)));
      // Only numeric pre-release identifiers refuse leading zeros; build metadata such as "+001"
      // keeps them.
      if (part == Part::pre && identifier.size() > 1 && identifier[0] == '0' &&
          is_numeric(identifier))
        return fail("invalid leading zero in " + std::string(part_name(part)));
      if (!peek('.')) break;
    }
    // The whole list is kept as one string with its dots.
    out = std::string(text_.substr(start, at_ - start));
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
};

// Calls visit(a_identifier, b_identifier) on shared identifiers until one differs; then the
// longer list ranks higher.
template <class Compare>
std::strong_ordering compare_lists(std::string_view a, std::string_view b, Compare compare) {
  while (!a.empty() && !b.empty()) {
    // find gives npos on the last identifier, which is clamped to the size.
    auto a_end = std::min(a.find('.'), a.size());
    auto b_end = std::min(b.find('.'), b.size());
    if (auto c = compare(a.substr(0, a_end), b.substr(0, b_end)); c != 0) return c;
    // Skips the identifier and its dot; min stops the last identifier from going past the end.
    a.remove_prefix(std::min(a_end + 1, a.size()));
    b.remove_prefix(std::min(b_end + 1, b.size()));
  }
  // Whichever list still has identifiers ranks higher, so "alpha.1" > "alpha"; two empty lists are
  // equal.
  return !a.empty() <=> !b.empty();
}

// Digit strings without leading zeros: the longer is larger, else the text decides.
std::strong_ordering compare_digits(std::string_view a, std::string_view b) {
  // Valid only without leading zeros: "10" beats "9" by length alone.
  if (auto c = a.size() <=> b.size(); c != 0) return c;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_pre(std::string_view a, std::string_view b) {
  bool a_numeric = is_numeric(a);
  bool b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) return compare_digits(a, b);
  // If a is numeric and b is not, false <=> true gives less, so the numeric identifier ranks
  // lower.
  if (a_numeric != b_numeric) return b_numeric <=> a_numeric;  // numeric ranks lower
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_build(std::string_view a, std::string_view b) {
  bool a_numeric = is_numeric(a);
  bool b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) {
    // "000" trims to empty, which compares equal to any other all-zero identifier.
    auto trim = [](std::string_view s) {
      return s.substr(std::min(s.find_first_not_of('0'), s.size()));
    };
    if (auto c = compare_digits(trim(a), trim(b)); c != 0) return c;
    // "01" against "1": same value, and length 2 > 1 puts "01" above, so different spellings never
    // tie.
    return a.size() <=> b.size();  // equal value: more leading zeros rank higher
  }
  if (a_numeric != b_numeric) return b_numeric <=> a_numeric;
  return a.compare(b) <=> 0;
}

}  // namespace

std::string SemanticVersion::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above any of its pre-releases.
  if (a.pre.empty() != b.pre.empty())
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // When both lists are empty this returns equal, and the build comparison decides.
  if (auto c = compare_lists(a.pre, b.pre, compare_pre); c != 0) return c;
  return compare_lists(a.build, b.build, compare_build);
}

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  return Parser(text).run();
}

}  // namespace qm::web
