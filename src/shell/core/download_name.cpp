#include "shell/core/download_name.hpp"

#include <cstdint>

namespace qm::shell::core {

namespace {

constexpr std::size_t kMaxExtension = 16;

// Bytes of the UTF-8 sequence starting at s[i], or 0 when it is not a valid one.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto c = static_cast<std::uint8_t>(s[i]);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  // C1 controls.
  if (cp >= 0x80 && cp < 0xA0) return 0;
  // Direction controls, which can show "invoice<RLO>txt.exe" as "invoiceexe.txt".
  if (cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
      (cp >= 0x2066 && cp <= 0x2069)) {
    return 0;
  }
  return n;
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
