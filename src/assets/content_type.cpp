/*
 * Picks a served file's content type in two stages. First, signatures at fixed offsets are tried
 * in table order, followed by an HTML sniff. When neither matches, or when the name ends with
 * ".svg", a lookup on the text after the last dot decides. content_type combines both stages, and
 * the two detectors can also be called on their own. Every table is constant and nothing keeps
 * state between calls.
 */
#include "assets/content_type.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace qm::assets {

namespace {

using namespace std::string_view_literals;

// A signature: bytes at an offset; '?' in `magic` matches any byte when `wild` is set.
struct Signature {
  std::size_t offset;
  std::string_view magic;
  std::string_view type;
  bool wild = false;
};

// The first match wins, so order matters: the specific ftyp brands at offset 4 come before the
// bare "ftyp", which would otherwise label them video/mp4. The two RIFF entries set wild so the
// bytes between "RIFF" and the form name are skipped.
constexpr std::array kSignatures = {
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xff\xd8\xff"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "RIFF????WEBP"sv, "image/webp", true},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    Signature{0, "II*\x00"sv, "image/tiff"},
    Signature{0, "MM\x00*"sv, "image/tiff"},
    Signature{4, "ftypavif"sv, "image/avif"},
    Signature{4, "ftypheic"sv, "image/heif"},
    Signature{4, "ftypM4A "sv, "audio/mp4"},
    Signature{4, "ftyp"sv, "video/mp4"},
    Signature{0, "\x1a\x45\xdf\xa3"sv, "video/webm"},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "fLaC"sv, "audio/x-flac"},
    Signature{0, "RIFF????WAVE"sv, "audio/x-wav", true},
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "\x1f\x8b"sv, "application/gzip"},
    Signature{0, "7z\xbc\xaf\x27\x1c"sv, "application/x-7z-compressed"},
    Signature{0, "Rar!\x1a\x07"sv, "application/vnd.rar"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "{\\rtf"sv, "application/rtf"},
    Signature{0,
              "\x00"
              "asm"sv,
              "application/wasm"},
    Signature{0,
              "\x7f"
              "ELF"sv,
              "application/x-executable"},
    Signature{0, "MZ"sv, "application/vnd.microsoft.portable-executable"},
    Signature{0, "<?xml "sv, "text/xml"},
    Signature{0, "#!"sv, "text/x-shellscript"},
};

bool matches(std::string_view bytes, const Signature& s) noexcept {
  // Input that is too short fails before any byte is read; an eight-byte magic at offset 4 needs
  // at least twelve bytes.
  if (bytes.size() < s.offset + s.magic.size()) return false;
  for (std::size_t i = 0; i < s.magic.size(); ++i) {
    // The wildcard works only when wild is set; in other entries a '?' is compared literally.
    if (s.wild && s.magic[i] == '?') continue;
    if (bytes[s.offset + i] != s.magic[i]) return false;
  }
  return true;
}

// These are written in upper case because is_html upper-cases the input byte before comparing.
// Short tags such as "<B" sit beside "<BODY" and "<BR"; any_of tries every entry, so their order
// does not change the result.
constexpr std::array<std::string_view, 17> kHtmlTags = {"<!DOCTYPE HTML",
                                                        "<HTML",
                                                        "<HEAD",
                                                        "<SCRIPT",
                                                        "<IFRAME",
                                                        "<H1",
                                                        "<DIV",
                                                        "<FONT",
                                                        "<TABLE",
                                                        "<A",
                                                        "<STYLE",
                                                        "<TITLE",
                                                        "<B",
                                                        "<BODY",
                                                        "<BR",
                                                        "<P",
                                                        "<!--"};

char upper(char c) noexcept {
  // Only ASCII a-z is shifted; any other byte, including non-ASCII ones, passes unchanged.
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// After leading white space, one of the tags in any ASCII case, then ">" or a space.
bool is_html(std::string_view bytes) noexcept {
  std::size_t start = bytes.find_first_not_of("\t\n\f\r ");
  // Empty input or input that is all white space is never HTML.
  if (start == std::string_view::npos) return false;
  bytes.remove_prefix(start);
  return std::ranges::any_of(kHtmlTags, [&](std::string_view tag) {
    // One byte beyond the tag is needed for the terminator check, so "<p" alone is rejected while
    // "<p>" passes. Example: for "  <body class=x>", "<B" fails on 'O', then "<BODY" matches and
    // is followed by a space, so the result is true.
    if (bytes.size() <= tag.size()) return false;
    for (std::size_t i = 0; i < tag.size(); ++i) {
      if (upper(bytes[i]) != tag[i]) return false;
    }
    return bytes[tag.size()] == '>' || bytes[tag.size()] == ' ';
  });
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kExtensions = {{
    {"bin", "application/octet-stream"},
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
}};

}  // namespace

std::optional<std::string_view> detect_content_type(std::string_view bytes) noexcept {
  for (const Signature& s : kSignatures) {
    if (matches(bytes, s)) return s.type;
  }
  // The HTML sniff runs only after every signature has missed.
  if (is_html(bytes)) return "text/html";
  return std::nullopt;
}

std::string_view extension_content_type(std::string_view name) noexcept {
  std::size_t dot = name.rfind('.');
  // Example: "archive.tar.gz" gives "gz", which is not listed and so yields text/html; a name
  // without a dot such as "css" is used whole and gives text/css.
  std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
  for (const auto& [e, type] : kExtensions) {
    // The comparison is case-sensitive, so "app.JS" falls through to the text/html default.
    if (e == ext) return type;
  }
  return "text/html";
}

std::string_view content_type(std::string_view bytes, std::string_view name) noexcept {
  // SVG skips sniffing because a file starting with "<?xml " would otherwise be typed text/xml by
  // the signature table instead of image/svg+xml.
  if (!name.ends_with(".svg")) {
    if (auto detected = detect_content_type(bytes); detected && *detected != "text/plain") {
      return *detected;
    }
  }
  // A miss in the detector, or an SVG name, leaves the type to the extension table.
  return extension_content_type(name);
}

}  // namespace qm::assets
