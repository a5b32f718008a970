#include "shell/core/download_name.hpp"

#include <cstdint>

#include "web/utf8.hpp"

namespace qm::shell::core {

namespace {

constexpr std::size_t kMaxExtension = 16;

// Bytes of the character starting at s[i] that a name may keep, or 0 when it is not one.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const web::Utf8Char c = web::next_utf8(s.substr(i));
  if (!c.valid) return 0;
  const char32_t cp = c.code_point;
  // C1 controls.
  if (cp >= 0x80 && cp < 0xA0) return 0;
  // Direction controls, which can show "invoice<RLO>txt.exe" as "invoiceexe.txt".
  if (cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
      (cp >= 0x2066 && cp <= 0x2069)) {
    return 0;
  }
  return c.length;
}

// Cuts s to at most max bytes without splitting a character.
std::string_view cut(std::string_view s, std::size_t max) {
  if (s.size() <= max) return s;
  std::size_t end = max;
  while (end > 0 && (static_cast<std::uint8_t>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Where the extension starts (its dot), or npos when the name has none worth keeping.
std::size_t extension_start(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kMaxExtension) {
    return std::string_view::npos;
  }
  return dot;
}

}  // namespace

std::string clean_download_name(std::string_view suggested) {
  std::string out;
  out.reserve(suggested.size());
  for (std::size_t i = 0; i < suggested.size();) {
    const char c = suggested[i];
    const std::size_t n = utf8_length(suggested, i);
    if (n == 0) {
      ++i;  // not a character: dropped
    } else if (n == 1 && (static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F)) {
      ++i;
    } else if (c == '/' || c == '\\') {
      out += '_';
      ++i;
    } else {
      out.append(suggested.substr(i, n));
      i += n;
    }
  }
  std::string_view name = trim_spaces(out);
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  name = trim_spaces(name);
  if (name.size() > kMaxDownloadName) {
    const std::size_t dot = extension_start(name);
    if (dot != std::string_view::npos) {
      const std::string_view ext = name.substr(dot);
      std::string kept(trim_spaces(cut(name.substr(0, dot), kMaxDownloadName - ext.size())));
      return kept.empty() ? "download" + std::string(ext) : kept + std::string(ext);
    }
    name = trim_spaces(cut(name, kMaxDownloadName));
  }
  return name.empty() ? std::string("download") : std::string(name);
}

std::string numbered_download_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::size_t dot = extension_start(name);
  const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot);
  return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(ext);
}

}  // namespace qm::shell::core
