// Domain to ASCII. Plain ASCII names (no "xn--" label) are lower-cased here; everything else
// goes through ICU's UTS #46 ToASCII, whose Bidi check we replace with our own (see below).
#include <unicode/uchar.h>
#include <unicode/uidna.h>

#include "web/ascii.hpp"
#include "web/host_code_points.hpp"
#include "web/idna.hpp"
#include "web/utf8.hpp"

namespace qm::web {
namespace {

// Compares "xn" without regard to case by setting the 0x20 bit, so "XN--" and "Xn--" count too;
// the two hyphens must match exactly.
bool starts_with_ace_prefix(std::string_view label) noexcept {
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// ASCII with no label starting "xn--": UTS #46 then only lower-cases.
bool is_plain_ascii(std::string_view domain) noexcept {
  // True at the start of the text and after each '.', so the ACE prefix is looked for only where a
  // label begins: "a.xn--b" is refused here, "axn--b" is not.
  bool label_start = true;
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const auto c = static_cast<unsigned char>(domain[i]);
    // Any non-ASCII byte sends the whole name through ICU for mapping and normalisation.
    if (c >= 0x80) return false;
    if (label_start && starts_with_ace_prefix(domain.substr(i))) return false;
    label_start = c == '.';
  }
  return true;
}

bool dns_lengths_ok(std::string_view ascii) noexcept {
  std::string_view name = ascii;
  // One trailing dot, the root label, is not counted, so "a.b." is measured as "a.b"; a second
  // trailing dot leaves an empty last label and fails below.
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  // An empty name or one over 253 octets fails; each label must hold 1 to 63 octets, so "a..b" and
  // ".a" fail at a dot and a 64-letter label fails on its 64th character.
  if (name.empty() || name.size() > 253) return false;
  std::size_t label = 0;
  for (char c : name) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (++label > 63) {
      return false;
    }
  }
  return label > 0;
}

const UIDNA* uts46() {
  // Opened once, on the first call; a failure to open is kept as nullptr, so every later
  // conversion reports all error bits.
  static const UIDNA* instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(
        UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

enum class Converse { to_ascii, to_unicode };

// Runs ICU on name; returns its error bits, or all bits when ICU itself fails.
std::uint32_t run_icu(Converse direction, std::string_view name, std::string& out) {
  const UIDNA* idna = uts46();
  if (idna == nullptr) return ~0u;
  // A first guess at the output size; on U_BUFFER_OVERFLOW_ERROR ICU reports the size it needed,
  // so the second attempt gets an exact buffer, and an overflow on that one ends in all bits set.
  out.resize(name.size() * 2 + 64);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const auto size =
        direction == Converse::to_ascii
            ? uidna_nameToASCII_UTF8(idna, name.data(), int32_t(name.size()), out.data(),
                                     int32_t(out.size()), &info, &status)
            : uidna_nameToUnicodeUTF8(idna, name.data(), int32_t(name.size()), out.data(),
                                      int32_t(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(std::size_t(size));
      continue;
    }
    // All bits set survive the caller's mask of ignored errors, so any ICU failure becomes
    // invalid_idn.
    if (U_FAILURE(status)) return ~0u;
    out.resize(std::size_t(size));
    return info.errors;
  }
  return ~0u;
}

bool is_rtl_class(UCharDirection d) noexcept {
  return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_ARABIC_NUMBER;
}

// The Bidi rule (RFC 5893 section 2) for one label of a Bidi domain name. ICU 72 also applies
// the first-character condition to labels without right-to-left characters, so it rejects
// "1.<arabic>"; the URL standard's test data accepts it, so that condition is held only for
// labels that contain right-to-left characters.
bool label_satisfies_bidi_rule(std::string_view label) {
  UCharDirection first = U_BLOCK_SEPARATOR;
  UCharDirection last_non_nsm = U_BLOCK_SEPARATOR;
  bool has_rtl = false, has_en = false, has_an = false, seen_first = false;
  bool rtl_allowed = true, ltr_allowed = true;
  for (std::string_view rest = label; !rest.empty();) {
    const Utf8Char c = next_utf8(rest);
    rest.remove_prefix(c.length);
    // Bytes that are not valid UTF-8 get U_BLOCK_SEPARATOR, which falls to the default case and
    // rules out both directions.
    const UCharDirection d = c.valid ? u_charDirection(UChar32(c.code_point)) : U_BLOCK_SEPARATOR;
    if (!seen_first) {
      first = d;
      seen_first = true;
    }
    if (d != U_DIR_NON_SPACING_MARK) last_non_nsm = d;
    has_rtl = has_rtl || is_rtl_class(d);
    has_en = has_en || d == U_EUROPEAN_NUMBER;
    has_an = has_an || d == U_ARABIC_NUMBER;
    // The classes seen so far decide which kind of label is still possible: right-to-left classes
    // rule out a left-to-right label, L rules out a right-to-left one, numbers, separators,
    // neutrals and marks leave both open, and every other class rules out both.
    switch (d) {
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
      case U_ARABIC_NUMBER:
        ltr_allowed = false;
        break;
      case U_LEFT_TO_RIGHT:
        rtl_allowed = false;
        break;
      case U_EUROPEAN_NUMBER:
      case U_EUROPEAN_NUMBER_SEPARATOR:
      case U_COMMON_NUMBER_SEPARATOR:
      case U_EUROPEAN_NUMBER_TERMINATOR:
      case U_OTHER_NEUTRAL:
      case U_BOUNDARY_NEUTRAL:
      case U_DIR_NON_SPACING_MARK:
        break;
      default:
        rtl_allowed = ltr_allowed = false;
        break;
    }
  }
  // An empty label, such as the one after a trailing dot, passes.
  if (!seen_first) return true;
  if (has_rtl) {
    return (first == U_RIGHT_TO_LEFT || first == U_RIGHT_TO_LEFT_ARABIC) && rtl_allowed &&
           (last_non_nsm == U_RIGHT_TO_LEFT || last_non_nsm == U_RIGHT_TO_LEFT_ARABIC ||
            last_non_nsm == U_EUROPEAN_NUMBER || last_non_nsm == U_ARABIC_NUMBER) &&
           !(has_en && has_an);
  }
  // A label without right-to-left characters must end, ignoring trailing marks, in L or EN: in a
  // Bidi domain "a-" fails because '-' is ES, while "1" passes.
  return ltr_allowed && (last_non_nsm == U_LEFT_TO_RIGHT || last_non_nsm == U_EUROPEAN_NUMBER);
}

bool passes_bidi_check(std::string_view unicode) {
  bool bidi_domain = false;
  // A domain is a Bidi domain only if some character anywhere in it is R, AL or AN; otherwise no
  // label is checked.
  for (std::string_view rest = unicode; !rest.empty() && !bidi_domain;) {
    const Utf8Char c = next_utf8(rest);
    rest.remove_prefix(c.length);
    bidi_domain = c.valid && is_rtl_class(u_charDirection(UChar32(c.code_point)));
  }
  if (!bidi_domain) return true;
  // Splits on '.', checking every label including the last, which has no dot after it.
  while (true) {
    const auto dot = unicode.find('.');
    if (!label_satisfies_bidi_rule(unicode.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    unicode.remove_prefix(dot + 1);
  }
}

std::expected<std::string, UrlFailure> icu_to_ascii(std::string_view domain, bool be_strict) {
  // CheckHyphens and VerifyDnsLength are off; the Bidi rule is ours.
  std::uint32_t ignored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                          UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_BIDI;
  // Outside strict mode empty labels and over-long labels and names are let through.
  if (!be_strict) {
    ignored |=
        UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
  }
  std::string ascii;
  // ICU's own Bidi error is among the ignored bits; the check runs instead on the Unicode form
  // below.
  if (run_icu(Converse::to_ascii, domain, ascii) & ~ignored) {
    return std::unexpected(UrlFailure::invalid_idn);
  }
  std::string unicode;
  // Converting the ASCII back to Unicode exposes the decoded text of "xn--" labels, so the Bidi
  // check sees the characters the name stands for rather than their Punycode.
  if (run_icu(Converse::to_unicode, ascii, unicode) & ~ignored) {
    return std::unexpected(UrlFailure::invalid_idn);
  }
  if (!passes_bidi_check(unicode)) return std::unexpected(UrlFailure::invalid_idn);
  return ascii;
}

}  // namespace

std::expected<std::string, UrlFailure> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::string result;
  // UTS #46 would only lower-case such a name, so ICU is skipped; in strict mode the length check
  // ICU would otherwise make is done by dns_lengths_ok.
  if (is_plain_ascii(domain)) {
    result = ascii_lowercase(domain);
    if (be_strict && !dns_lengths_ok(result)) return std::unexpected(UrlFailure::invalid_idn);
  } else {
    auto converted = icu_to_ascii(domain, be_strict);
    if (!converted) return converted;
    result = std::move(*converted);
  }
  // Either path can end empty, the plain one for an empty input, and an empty result is refused.
  if (result.empty()) return std::unexpected(UrlFailure::invalid_idn);
  // The conversion is not asked to apply STD3 rules, so the forbidden domain code points are
  // checked on the final ASCII of either path.
  for (char c : result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return std::unexpected(UrlFailure::invalid_domain_character);
    }
  }
  return result;
}

}  // namespace qm::web
