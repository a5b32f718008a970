#pragma once
// Percent-encode sets and percent-encoding/decoding of UTF-8 text.

#include <string>
#include <string_view>

namespace qm::web {

enum class EncodeSet : unsigned char {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  form_urlencoded,  // application/x-www-form-urlencoded
};

// True if the byte must be percent-encoded in the set. Every byte >= 0x80 is in every set.
// (The sets as the standard lists them, for tables built at compile time.)
constexpr bool encode_set_contains(EncodeSet set, unsigned char byte) noexcept {
  if (byte < 0x20 || byte > 0x7e) return true;
  std::string_view extra;
  switch (set) {
    case EncodeSet::c0_control:
      return false;
    case EncodeSet::fragment:
      extra = " \"<>`";
      break;
    case EncodeSet::query:
      extra = " \"#<>";
      break;
    case EncodeSet::special_query:
      extra = " \"#<>'";
      break;
    case EncodeSet::path:
      extra = " \"#<>?^`{}";
      break;
    case EncodeSet::userinfo:
      extra = " \"#<>?^`{}/:;=@[\\]|";
      break;
    case EncodeSet::component:
      extra = " \"#<>?^`{}/:;=@[\\]|$%&+,";
      break;
    case EncodeSet::form_urlencoded:
      extra = " \"#<>?^`{}/:;=@[\\]|$%&+,!'()~";
      break;
  }
  return extra.find(char(byte)) != std::string_view::npos;
}
// The same through a table.
bool in_encode_set(unsigned char byte, EncodeSet set) noexcept;

// Appends input (UTF-8) to out, percent-encoding the bytes of the set as %XX (upper-case hex).
// With space_as_plus (form encoding), ' ' becomes '+'. Returns true if anything was encoded.
bool percent_encode_append(std::string_view input, EncodeSet set, std::string& out,
                           bool space_as_plus = false);
std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus = false);

// Replaces each valid %XX by its byte; anything else is kept as it is.
std::string percent_decode(std::string_view input);

}  // namespace qm::web
