/*
 * Turns suggested or address-derived names into single file names for downloads.
 * clean_download_name walks the text character by character with utf8_length, drops control
 * characters and invalid UTF-8, and turns path separators into '_'. It then trims spaces and
 * leading dots and cuts long names on a character boundary while keeping a short extension. Last,
 * single_runnable_extension turns the earlier dots into underscores when the final extension is in
 * kRunnable. name_from_address supplies a raw name from the URL path and content type,
 * numbered_download_name makes the " (n)" alternatives, and extension_start is the shared rule for
 * what counts as an extension.
 */
#include "shell/core/download_name.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "web/ascii.hpp"
#include "web/percent_encoding.hpp"
#include "web/url.hpp"
#include "web/utf8.hpp"

namespace qm::shell::core {

namespace {

// The dot counts, so an extension keeps at most 15 characters after it.
constexpr std::size_t kMaxExtension = 16;

// Bytes of the character starting at s[i] that a name may keep, or 0 when it is not one.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const web::Utf8Char c = web::next_utf8(s.substr(i));
  // Returning 0 makes the caller drop a single byte and try again at the next one.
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
  // No dot, a dot at the start, or an over-long tail gives no extension; "a.tar.gz" gives the last
  // dot, before "gz".
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kMaxExtension) {
    return std::string_view::npos;
  }
  return dot;
}

// Extensions that a file manager or the system runs, installs or opens as a launcher.
constexpr std::array<std::string_view, 44> kRunnable{
    "appimage", "apk", "bash",    "bat",  "bin", "cmd",  "com",     "command",    "cpl",
    "csh",      "deb", "desktop", "dll",  "exe", "fish", "flatpak", "flatpakref", "flatpakrepo",
    "hta",      "jar", "js",      "jse",  "ksh", "lnk",  "msc",     "msi",        "msix",
    "php",      "pif", "pl",      "ps1",  "py",  "pyw",  "rb",      "reg",        "rpm",
    "run",      "scr", "sh",      "snap", "url", "vbs",  "wsf",     "zsh"};

bool runs_something(std::string_view extension) {
  // Compared in lowercase, so "EXE" and "Sh" count.
  const std::string lower = web::ascii_lowercase(extension);
  return std::ranges::find(kRunnable, std::string_view(lower)) != kRunnable.end();
}

// "invoice.pdf.desktop" -> "invoice_pdf.desktop": a runnable extension is the only one shown.
std::string single_runnable_extension(std::string name) {
  const std::size_t dot = extension_start(name);
  if (dot == std::string::npos || !runs_something(std::string_view(name).substr(dot + 1))) {
    return name;
  }
  // Only dots before the extension's dot change: "a.b.sh" becomes "a_b.sh".
  std::replace(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dot), '.', '_');
  return name;
}

// The usual extension of a content type, or "" for types with none worth adding.
std::string_view extension_of(std::string_view content_type) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"application/gzip", ".gz"},
      {"application/json", ".json"},
      {"application/msword", ".doc"},
      {"application/pdf", ".pdf"},
      {"application/vnd.ms-excel", ".xls"},
      {"application/vnd.openxmlformats-officedocument.presentationml.presentation", ".pptx"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx"},
      {"application/xml", ".xml"},
      {"application/zip", ".zip"},
      {"audio/mpeg", ".mp3"},
      {"audio/ogg", ".ogg"},
      {"audio/wav", ".wav"},
      {"image/avif", ".avif"},
      {"image/bmp", ".bmp"},
      {"image/gif", ".gif"},
      {"image/jpeg", ".jpg"},
      {"image/png", ".png"},
      {"image/svg+xml", ".svg"},
      {"image/tiff", ".tiff"},
      {"image/webp", ".webp"},
      {"text/calendar", ".ics"},
      {"text/css", ".css"},
      {"text/csv", ".csv"},
      {"text/html", ".html"},
      {"text/markdown", ".md"},
      {"text/plain", ".txt"},
      {"text/xml", ".xml"},
      {"video/mp4", ".mp4"},
      {"video/quicktime", ".mov"},
      {"video/webm", ".webm"},
  };
  // Parameters after ';' and trailing spaces are cut, and the rest is lowercased, so "Text/CSV;
  // charset=utf-8" matches text/csv.
  std::string_view essence = content_type.substr(0, content_type.find(';'));
  while (!essence.empty() && essence.back() == ' ') essence.remove_suffix(1);
  const std::string lower = web::ascii_lowercase(essence);
  for (const auto& [type, ext] : kTypes)
    if (lower == type) return ext;
  return {};
}

}  // namespace

std::string name_from_address(std::string_view url, std::string_view content_type) {
  std::string name;
  // An unparseable address or an opaque-path URL such as data: leaves the name empty.
  if (auto parsed = web::parse_url(url); parsed && !parsed->has_opaque_path()) {
    std::string_view path = parsed->pathname();
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // Trailing slashes were already removed, so /files/report/ gives "report". With no '/', rfind
    // gives npos, npos + 1 wraps to 0, and the whole path is taken.
    name = web::percent_decode(path.substr(path.rfind('/') + 1));
  }
  // When the raw name would clean to "download" from anything else (empty, only dots or spaces),
  // it becomes exactly that word, so the type's extension is still added below.
  if (clean_download_name(name) == "download" && name != "download") name = "download";
  // "export" with text/csv gives "export.csv"; a name that already has an extension gets none.
  if (extension_start(name) == std::string::npos) name += extension_of(content_type);
  return name;
}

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
  // Spaces are trimmed, then leading dots, then spaces again: " ..report " becomes "report".
  std::string_view name = trim_spaces(out);
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  name = trim_spaces(name);
  if (name.size() > kMaxDownloadName) {
    const std::size_t dot = extension_start(name);
    if (dot != std::string_view::npos) {
      const std::string_view ext = name.substr(dot);
      // The stem is cut to leave room for the extension: a 250-byte stem with ".pdf" keeps 196
      // bytes, giving exactly 200 with ".pdf".
      std::string kept(trim_spaces(cut(name.substr(0, dot), kMaxDownloadName - ext.size())));
      // A stem that trims to nothing becomes "download", keeping the extension.
      return single_runnable_extension(kept.empty() ? "download" + std::string(ext)
                                                    : kept + std::string(ext));
    }
    // Without a usable extension, the whole name is cut and trimmed again.
    name = trim_spaces(cut(name, kMaxDownloadName));
  }
  // An empty result at any point becomes "download".
  return name.empty() ? std::string("download") : single_runnable_extension(std::string(name));
}

std::string numbered_download_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::size_t dot = extension_start(name);
  const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot);
  // The number goes before the last extension: "archive.tar.gz" with n 3 gives "archive.tar
  // (3).gz"; a name without one gets the suffix at the end.
  return std::string(stem) + " (" + std::to_string(n) + ")" + std::string(ext);
}

}  // namespace qm::shell::core
