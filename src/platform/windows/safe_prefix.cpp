#include "platform/windows/safe_prefix.hpp"

#include <algorithm>
#include <array>

namespace qm::platform::windows {

namespace {

constexpr std::u16string_view kPrefix = u"\\\\?\\";
constexpr std::size_t kMaxPath = 260;
constexpr std::size_t kMaxName = 255;

constexpr std::array<std::u16string_view, 22> kReservedStems = {
    u"CON",  u"PRN",  u"AUX",  u"NUL",  u"COM1", u"COM2", u"COM3", u"COM4",
    u"COM5", u"COM6", u"COM7", u"COM8", u"COM9", u"LPT1", u"LPT2", u"LPT3",
    u"LPT4", u"LPT5", u"LPT6", u"LPT7", u"LPT8", u"LPT9"};

bool ascii_letter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool equals_ignoring_ascii_case(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i];
    // Only a is folded to upper case; the reserved stems are already all upper case.
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - u'a' + u'A');
    if (x != b[i]) return false;
  }
  return true;
}

bool is_reserved_device(std::u16string_view name) {
  // The stem is the name up to its last dot, or the whole name when there is none: "con.txt" gives
  // "con" and "a.b.c" gives "a.b". Trailing dots and blanks then go, so "NUL .log" matches NUL.
  std::u16string_view stem = name.substr(0, std::min(name.rfind(u'.'), name.size()));
  while (!stem.empty() && (stem.back() == u'.' || stem.back() == u' ')) stem.remove_suffix(1);
  for (const auto reserved : kReservedStems) {
    if (equals_ignoring_ascii_case(stem, reserved)) return true;
  }
  return false;
}

bool is_ordinary_name(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxName) return false;
  if (name.back() == u'.' || name.back() == u' ') return false;  // also rules out . and ..
  for (const char16_t c : name) {
    if (c < 0x20 || std::u16string_view(u"\"*/:<>?\\|").find(c) != std::u16string_view::npos) {
      return false;
    }
  }
  return !is_reserved_device(name);
}

}  // namespace

bool can_drop_verbatim_prefix(std::u16string_view path) {
  if (!path.starts_with(kPrefix)) return false;
  std::u16string_view rest = path.substr(kPrefix.size());
  if (rest.size() > kMaxPath) return false;
  if (rest.size() < 3 || !ascii_letter(rest[0]) || rest[1] != u':' || rest[2] != u'\\') {
    return false;  // without the backslash, "C:" would name the drive's working folder
  }
  rest.remove_prefix(3);
  while (!rest.empty()) {
    const std::size_t end = rest.find(u'\\');
    if (!is_ordinary_name(rest.substr(0, end))) return false;
    if (end == std::u16string_view::npos) break;
    rest.remove_prefix(end + 1);
    if (rest.empty()) return false;  // a trailing separator leaves an empty name
  }
  return true;
}

std::u16string_view drop_safe_verbatim_prefix(std::u16string_view path) {
  return can_drop_verbatim_prefix(path) ? path.substr(kPrefix.size()) : path;
}

}  // namespace qm::platform::windows
