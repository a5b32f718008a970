/*
 * Tests content typing. detect_content_type sniffs leading bytes for HTML tags and file
 * signatures, and extension_content_type maps the part of a name after its last dot. content_type
 * combines the two: sniffed bytes win over the name, except that a name ending in .svg skips the
 * sniffer. Bytes the sniffer does not recognise leave the extension's answer, and an unknown or
 * missing extension gives text/html.
 */
#include <gtest/gtest.h>

#include <string>

#include "assets/content_type.hpp"
#include "web/ascii.hpp"

namespace qm::assets {
namespace {

using namespace std::string_literals;

// Tags the sniffer treats as HTML. Per the negative cases below, each must be followed by '>' or a
// space.
const std::string_view kHtmlTags[] = {"<!DOCTYPE HTML",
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

// Every other letter lower-cased: "<hTmL".
std::string mixed(std::string_view s) {
  // Positions 0, 2, 4… are lowered. Position 0 is '<', which has no case, so the first letter
  // stays upper.
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); i += 2) out[i] = web::ascii_lower(out[i]);
  return out;
}

TEST(ContentType, HtmlTagsInAnyCaseAfterLeadingWhiteSpace) {
  for (std::string_view tag : kHtmlTags) {
    // Three forms per tag: exact upper case; all lower case with an attribute after a space;
    // alternating case behind space, tab, LF, FF and CR.
    const std::string variants[] = {
        std::string(tag) + ">",
        web::ascii_lowercase(tag) + " class=x>",
        " \t\n\f\r" + mixed(tag) + ">",
    };
    for (const auto& text : variants) {
      SCOPED_TRACE(text);
      EXPECT_EQ(detect_content_type(text), "text/html");
      // The sniffed type overrides the .js name.
      EXPECT_EQ(content_type(text, "page.js"), "text/html");
    }
  }
}

TEST(ContentType, TextThatOnlyLooksLikeHtmlIsNot) {
  const std::string texts[] = {
      "<HTMLX>",             // the tag must end at ">" or a space
      "<BR/>",               // "<B" and "<BR" followed by another letter
      "<html",               // nothing after the tag
      "\v<html>",            // vertical tab is not leading white space here
      "\xEF\xBB\xBF<html>",  // nor is a byte-order mark
      "x <html>",
      "<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
      "// a script\nexport const a = 1;\n",
      "",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(detect_content_type(text), std::nullopt);
  }
}

TEST(ContentType, SignaturesOfCommonFormats) {
  // Each pair gives leading bytes and the type they must sniff as. The s suffix makes std::string
  // keep embedded NUL bytes in its length.
  const std::pair<std::string, std::string_view> cases[] = {
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "image/png"},
      {"\xff\xd8\xff\xe0\0\x10JFIF"s, "image/jpeg"},
      {"GIF89a\x01\0"s, "image/gif"},
      {"RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
      {"RIFF\x24\0\0\0WAVEfmt "s, "audio/x-wav"},
      {"\0\0\x01\0\x01\0\x10\x10"s, "image/vnd.microsoft.icon"},
      {"\0\0\0\x20"
       "ftypisom"s,
       "video/mp4"},
      {"\0\0\0\x1c"
       "ftypavif"s,
       "image/avif"},
      {"wOF2\0\x01\0\0"s, "font/woff2"},
      {"PK\x03\x04\x14\0"s, "application/zip"},
      {"\x1f\x8b\x08\0"s, "application/gzip"},
      {"%PDF-1.7\n"s, "application/pdf"},
      {"\0asm\x01\0\0\0"s, "application/wasm"},
      {"\x7f"
       "ELF\x02\x01"s,
       "application/x-executable"},
      {"<?xml version=\"1.0\"?><a/>"s, "text/xml"},
      {"#!/bin/sh\necho hi\n"s, "text/x-shellscript"},
  };
  for (const auto& [bytes, type] : cases) {
    SCOPED_TRACE(type);
    EXPECT_EQ(detect_content_type(bytes), type);
    EXPECT_EQ(content_type(bytes, "file.txt"), type);  // what the bytes are wins over the name
  }
}

// Both samples are sniffed as something (the comment as HTML, the declaration as XML), yet a name
// ending in lower-case .svg gives image/svg+xml.
TEST(ContentType, SvgNamesSkipTheDetector) {
  const std::string svgs[] = {
      "<!-- drawn by hand -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
      "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
  };
  for (const auto& bytes : svgs) {
    EXPECT_NE(detect_content_type(bytes), std::nullopt);
    EXPECT_EQ(content_type(bytes, "img/logo.svg"), "image/svg+xml");
  }
  // Only the ".svg" ending counts.
  EXPECT_EQ(content_type(svgs[0], "logo.SVG"), "text/html");
}

TEST(ContentType, ExtensionTable) {
  // Worked fallbacks: a.min.js takes "js" after its last dot. dir.d/readme takes "d/readme", which
  // has no entry, so it gets text/html. "a." has nothing after its dot and also gets HTML.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a.bin", "application/octet-stream"},
      {"a.css", "text/css"},
      {"a.less", "text/css"},
      {"a.sass", "text/css"},
      {"a.styl", "text/css"},
      {"a.csv", "text/csv"},
      {"a.html", "text/html"},
      {"a.ico", "image/vnd.microsoft.icon"},
      {"a.js", "text/javascript"},
      {"a.mjs", "text/javascript"},
      {"a.json", "application/json"},
      {"a.jsonld", "application/ld+json"},
      {"a.mp4", "video/mp4"},
      {"a.rtf", "application/rtf"},
      {"a.svg", "image/svg+xml"},
      {"a.txt", "text/plain"},
      // Case-sensitive, after the last ".", the whole name without one, else HTML.
      {"a.JS", "text/html"},
      {"a.min.js", "text/javascript"},
      {"archive.tar.gz", "text/html"},
      {"js", "text/javascript"},
      {"settings", "text/html"},
      {"dir.d/readme", "text/html"},
      {"a.", "text/html"},
  };
  for (const auto& [name, type] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(extension_content_type(name), type);
    // With bytes the sniffer does not recognise, content_type returns the extension's answer
    // unchanged.
    EXPECT_EQ(content_type("plain words", name), type);
  }
}

}  // namespace
}  // namespace qm::assets
