/*
 * Builds the texts used to refuse JSON values and parses JSON text into an ordered document.
 * Characters and strings are quoted through append_escaped, which escapes controls, invisible
 * characters and combining marks where they would join the opening quote, and unexpected_text
 * describes a value for the invalid type and value messages. nlohmann's sax_parse drives
 * DocumentBuilder, which keeps a stack of pointers to the open containers, places each value into
 * the innermost one and stops with a recorded error on a parse error or too deep a nesting.
 * parse_json_document then returns the root or that error.
 */
#include "web/json_record.hpp"

#include <charconv>
#include <cstdio>

#include <unicode/uchar.h>

#include "web/utf8.hpp"

namespace qm::web {
namespace {

// The character at the start of text; each byte of a malformed sequence counts as one
// replacement character.
std::pair<char32_t, std::size_t> next_char(std::string_view text) {
  const Utf8Char c = next_utf8(text);
  // A malformed byte advances by one, so the rest of the text is still read character by
  // character.
  return {c.code_point, c.valid ? c.length : 1};
}

// Separators, controls, format characters, private use and unassigned code points would be
// invisible or ambiguous inside a message; the plain space is the one exception.
bool is_visible(char32_t c) {
  // The plain space is U_SPACE_SEPARATOR, so it is let through before the category test.
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

bool is_combining(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND);
}

void append_escaped(std::string& out, char32_t c, char quote, bool escape_combining) {
  switch (c) {
    case U'\0':
      out += "\\0";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  // Checked after the named escapes, so a backslash is never taken for the quote; only the quote
  // in use is escaped, so a "'" stays bare inside a double-quoted text.
  if (c == static_cast<char32_t>(quote)) {
    out += '\\';
    out += quote;
  } else if (!is_visible(c) || (escape_combining && is_combining(c))) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
    out += buffer;
  } else {
    append_utf8(out, c);
  }
}

std::string unexpected_text(const JsonValueText& what) {
  switch (what.kind) {
    case JsonKind::null:
      return "null";
    case JsonKind::boolean:
      return "boolean `" + what.detail + "`";
    case JsonKind::unsigned_integer:
    case JsonKind::signed_integer:
      return "integer `" + what.detail + "`";
    case JsonKind::floating:
      return "floating point `" + what.detail + "`";
    case JsonKind::string:
      return "string " + quote_text(what.detail);
    case JsonKind::array:
      return "sequence";
    case JsonKind::object:
      return "map";
    case JsonKind::other:
      break;
  }
  // Binary values, and any kind not listed above, end here.
  return "byte array";
}

}  // namespace

std::string quote_char(char32_t c) {
  std::string out = "'";
  // A lone character always sits right after the opening quote, so combining marks are always
  // escaped.
  append_escaped(out, c, '\'', true);
  out += '\'';
  return out;
}

std::string quote_first_char(std::string_view utf8) {
  // An empty text gives an empty string rather than a pair of quotes.
  return utf8.empty() ? std::string() : quote_char(next_char(utf8).first);
}

std::string quote_text(std::string_view utf8) {
  std::string out = "\"";
  bool first = true;
  while (!utf8.empty()) {
    auto [c, length] = next_char(utf8);
    // A combining mark is escaped only where it would attach to the opening quote.
    append_escaped(out, c, '"', first);
    utf8.remove_prefix(length);
    first = false;
  }
  out += '"';
  return out;
}

std::string json_missing_field(std::string_view field) {
  return "missing field `" + std::string(field) + "`";
}

std::string json_duplicate_field(std::string_view field) {
  return "duplicate field `" + std::string(field) + "`";
}

std::string json_unknown_variant(std::string_view variant,
                                 std::span<const std::string_view> expected) {
  std::string out = "unknown variant `" + std::string(variant) + "`, ";
  auto ticked = [](std::string_view name) { return "`" + std::string(name) + "`"; };
  // With "x" against `a`, `b` and `c` the result is "unknown variant `x`, expected one of `a`,
  // `b`, `c`".
  if (expected.empty()) return out + "there are no variants";
  out += "expected ";
  if (expected.size() == 1) return out + ticked(expected[0]);
  if (expected.size() == 2) return out + ticked(expected[0]) + " or " + ticked(expected[1]);
  out += "one of ";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i > 0) out += ", ";
    out += ticked(expected[i]);
  }
  return out;
}

std::string json_no_variant_matched(std::string_view enum_name) {
  return "data did not match any variant of untagged enum " + std::string(enum_name);
}

std::string json_invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string json_float_text(double value) {
  // The shortest digits that read back, written out without an exponent: large values end in
  // zeros rather than in the binary value's exact digits.
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  // A failed conversion leaves the text empty; it has no 'e', so an empty string is returned.
  std::string_view text(buffer, ec == std::errc() ? end - buffer : 0);
  auto e = text.find('e');
  if (e == std::string_view::npos) return std::string(text);  // inf or nan: not from JSON
  std::string out;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
    // Keeps e on the 'e' once the sign is removed.
    --e;
  }
  std::string digits;
  for (char c : text.substr(0, e))
    if (c != '.') digits += c;
  int exponent = 0;
  // std::from_chars refuses a leading '+', so it is skipped; a '-' is read as part of the number.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  // Worked: 1.5 is "1.5e+00", digits "15", point 1, giving "1.5"; 100.0 is "1e+02", point 3,
  // giving "100.0"; 0.001 is "1e-03", point -2, giving "0.001".
  int point = exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

std::string json_invalid_type(const JsonValueText& what, std::string_view expected) {
  return "invalid type: " + unexpected_text(what) + ", expected " + std::string(expected);
}

std::string json_invalid_value(const JsonValueText& what, std::string_view expected) {
  return "invalid value: " + unexpected_text(what) + ", expected " + std::string(expected);
}

namespace {

using Document = nlohmann::ordered_json;

// Builds a Document from SAX events. Object members are appended, never merged, so a repeated
// key survives for the record readers to refuse.
class DocumentBuilder {
 public:
  explicit DocumentBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return add(Document(nullptr)); }
  bool boolean(bool value) { return add(Document(value)); }
  bool number_integer(Document::number_integer_t value) { return add(Document(value)); }
  bool number_unsigned(Document::number_unsigned_t value) { return add(Document(value)); }
  bool number_float(Document::number_float_t value, const std::string&) {
    return add(Document(value));
  }
  bool string(std::string& value) { return add(Document(std::move(value))); }
  bool binary(Document::binary_t& value) { return add(Document::binary(std::move(value))); }
  // The size hint is unused; start_object and start_array only open an empty container.
  bool start_object(std::size_t) { return open(Document::object()); }
  // The key is held until its value arrives, and place then moves it into the new member.
  bool key(std::string& value) {
    key_ = std::move(value);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Document::array()); }
  bool end_array() { return close(); }
  // Returning false stops sax_parse, which then returns false to parse_json_document.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  Document take() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  // Values only ever go into the innermost open container, so growing its vector moves only
  // finished siblings, never a container whose address is still in open_.
  Document* place(Document&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Document& parent = *open_.back();
    if (parent.is_array()) {
      auto& items = *parent.get_ptr<Document::array_t*>();
      items.push_back(std::move(value));
      return &items.back();
    }
    // The ordered map's own insert would merge a repeated key; its vector base appends.
    auto& members =
        static_cast<Document::object_t::Container&>(*parent.get_ptr<Document::object_t*>());
    members.emplace_back(std::move(key_), std::move(value));
    return &members.back().second;
  }
  bool add(Document&& value) {
    place(std::move(value));
    return true;
  }
  bool open(Document&& container) {
    // Depth counts open containers: with max_depth 1 a top-level array is allowed but an array
    // inside it fails.
    if (open_.size() >= max_depth_) {
      error_ = "JSON nesting deeper than " + std::to_string(max_depth_) + " levels";
      return false;
    }
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    // Each end event follows its matching start, so the stack is not empty here.
    open_.pop_back();
    return true;
  }

  std::size_t max_depth_;
  Document root_;
  std::vector<Document*> open_;
  std::string key_;
  std::string error_;
};

}  // namespace

std::expected<nlohmann::ordered_json, std::string> parse_json_document(std::string_view text,
                                                                       std::size_t max_depth) {
  DocumentBuilder builder(max_depth);
  if (!Document::sax_parse(text.begin(), text.end(), &builder)) {
    // The generic text covers a stop with no message recorded.
    return std::unexpected(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  }
  return builder.take();
}

}  // namespace qm::web
