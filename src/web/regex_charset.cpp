// Class escapes (\d \s \w), property escapes (\p{...}) and case closure for the regexp engine.

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/usetiter.h>

#include <array>
#include <string>
#include <vector>

#include "web/regex_program.hpp"
#include "web/regex_unicode.hpp"

namespace qm::web::regex_detail {
namespace {

// Binary properties the standard admits in \p{...}, long and short names.
constexpr std::array kBinaryProperties = {"ASCII_Hex_Digit",
                                          "AHex",
                                          "Alphabetic",
                                          "Alpha",
                                          "Bidi_Control",
                                          "Bidi_C",
                                          "Bidi_Mirrored",
                                          "Bidi_M",
                                          "Case_Ignorable",
                                          "CI",
                                          "Cased",
                                          "Changes_When_Casefolded",
                                          "CWCF",
                                          "Changes_When_Casemapped",
                                          "CWCM",
                                          "Changes_When_Lowercased",
                                          "CWL",
                                          "Changes_When_NFKC_Casefolded",
                                          "CWKCF",
                                          "Changes_When_Titlecased",
                                          "CWT",
                                          "Changes_When_Uppercased",
                                          "CWU",
                                          "Dash",
                                          "Default_Ignorable_Code_Point",
                                          "DI",
                                          "Deprecated",
                                          "Dep",
                                          "Diacritic",
                                          "Dia",
                                          "Emoji",
                                          "Emoji_Component",
                                          "EComp",
                                          "Emoji_Modifier",
                                          "EMod",
                                          "Emoji_Modifier_Base",
                                          "EBase",
                                          "Emoji_Presentation",
                                          "EPres",
                                          "Extended_Pictographic",
                                          "ExtPict",
                                          "Extender",
                                          "Ext",
                                          "Grapheme_Base",
                                          "Gr_Base",
                                          "Grapheme_Extend",
                                          "Gr_Ext",
                                          "Hex_Digit",
                                          "Hex",
                                          "IDS_Binary_Operator",
                                          "IDSB",
                                          "IDS_Trinary_Operator",
                                          "IDST",
                                          "ID_Continue",
                                          "IDC",
                                          "ID_Start",
                                          "IDS",
                                          "Ideographic",
                                          "Ideo",
                                          "Join_Control",
                                          "Join_C",
                                          "Logical_Order_Exception",
                                          "LOE",
                                          "Lowercase",
                                          "Lower",
                                          "Math",
                                          "Noncharacter_Code_Point",
                                          "NChar",
                                          "Pattern_Syntax",
                                          "Pat_Syn",
                                          "Pattern_White_Space",
                                          "Pat_WS",
                                          "Quotation_Mark",
                                          "QMark",
                                          "Radical",
                                          "Regional_Indicator",
                                          "RI",
                                          "Sentence_Terminal",
                                          "STerm",
                                          "Soft_Dotted",
                                          "SD",
                                          "Terminal_Punctuation",
                                          "Term",
                                          "Unified_Ideograph",
                                          "UIdeo",
                                          "Uppercase",
                                          "Upper",
                                          "Variation_Selector",
                                          "VS",
                                          "White_Space",
                                          "space",
                                          "XID_Continue",
                                          "XIDC",
                                          "XID_Start",
                                          "XIDS"};

// Properties of strings (v flag only).
constexpr std::array kStringProperties = {"Basic_Emoji",
                                          "Emoji_Keycap_Sequence",
                                          "RGI_Emoji_Modifier_Sequence",
                                          "RGI_Emoji_Flag_Sequence",
                                          "RGI_Emoji_Tag_Sequence",
                                          "RGI_Emoji_ZWJ_Sequence",
                                          "RGI_Emoji"};

// Compares by exact string equality, so "alpha" or "Alpha " fail even though ICU's loose lookup
// would accept them.
template <std::size_t N>
bool listed(const std::array<const char*, N>& names, const std::string& name) {
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

// ICU matches names loosely; the standard wants one of the listed aliases exactly.
bool exact_value_name(UProperty property, const std::string& value) {
  // u_getPropertyValueEnum resolves the value loosely, ignoring case, spaces, hyphens and
  // underscores. The loop then requires the text to equal one of the aliases ICU reports for that
  // value, so "lu" is rejected while "Lu" and "Uppercase_Letter" pass.
  const int32_t v = u_getPropertyValueEnum(property, value.c_str());
  if (v == UCHAR_INVALID_CODE) return false;
  // A choice that has no alias returns null and is skipped by the check below.
  for (int choice = 0; choice < 8; ++choice) {
    const char* alias =
        u_getPropertyValueName(property, v, static_cast<UPropertyNameChoice>(choice));
    if (alias != nullptr && value == alias) return true;
  }
  return false;
}

// Empty text counts as ASCII; property_set rejects an empty body on its own.
bool is_ascii_text(std::u32string_view text) {
  for (char32_t c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Validates the name first and then looks up the same value again to fill the set. Under the
// general-category mask property, a group value such as L yields the union of its categories.
std::expected<icu::UnicodeSet, std::string> value_set(UProperty property,
                                                      const std::string& value) {
  if (!exact_value_name(property, value)) return std::unexpected("Invalid property name");
  icu::UnicodeSet set;
  UErrorCode status = U_ZERO_ERROR;
  set.applyIntPropertyValue(property, u_getPropertyValueEnum(property, value.c_str()), status);
  // An ICU failure gets the same message as an unknown name, so callers cannot tell the two apart.
  if (U_FAILURE(status)) return std::unexpected("Invalid property name");
  return set;
}

}  // namespace

// \d is only the ten ASCII digits, not every decimal digit in Unicode.
icu::UnicodeSet digit_set() {
  return icu::UnicodeSet(U'0', U'9');
}

// \s is the Zs category plus the listed tab, line-break and format code points. U+0020 and U+00A0
// are already in Zs, and adding them again changes nothing.
icu::UnicodeSet space_set() {
  icu::UnicodeSet set;
  UErrorCode status = U_ZERO_ERROR;
  set.applyIntPropertyValue(UCHAR_GENERAL_CATEGORY_MASK, U_GC_ZS_MASK, status);
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0, 0xFEFF, 0x2028, 0x2029}) {
    set.add(static_cast<UChar32>(c));
  }
  return set;
}

// \w is the 63 ASCII letters, digits and underscore.
icu::UnicodeSet word_set(bool ignore_case) {
  icu::UnicodeSet set;
  set.add(U'a', U'z').add(U'A', U'Z').add(U'0', U'9').add(U'_');
  if (ignore_case) close_over_case(set);  // adds U+017F and U+212A
  return set;
}

// The static is built once on first use; C++ makes that initialization thread-safe. It holds every
// code point whose simple case folding differs from itself: 'A' folds to 'a' and is included,
// while 'a' is not.
const icu::UnicodeSet& non_canonical() {
  static const icu::UnicodeSet set = [] {
    // Every code point with a simple folding also changes under full case folding.
    icu::UnicodeSet candidates;
    UErrorCode status = U_ZERO_ERROR;
    // Scans only this candidate set, which the comment above says holds every code point with a
    // simple folding, instead of all 0x110000 code points.
    candidates.applyIntPropertyValue(UCHAR_CHANGES_WHEN_CASEFOLDED, 1, status);
    icu::UnicodeSet result;
    for (int32_t r = 0; r < candidates.getRangeCount(); ++r) {
      for (UChar32 c = candidates.getRangeStart(r); c <= candidates.getRangeEnd(r); ++c) {
        // U+00DF changes under full folding, to "ss", but its simple folding is itself, so it is a
        // candidate that this check drops.
        if (u_foldCase(c, U_FOLD_CASE_DEFAULT) != c) result.add(c);
      }
    }
    // Freezing makes the set immutable and speeds up the contains lookups done by the other
    // functions here.
    result.freeze();
    return result;
  }();
  return set;
}

// Replaces each code point by its simple case folding and each string by its full folding, so {A,
// b} becomes {a, b}.
void fold_set(icu::UnicodeSet& set) {
  // The members that are not their own folding; only these need replacing.
  icu::UnicodeSet changing(set);
  changing.retainAll(non_canonical());
  std::vector<icu::UnicodeString> strings;
  if (set.hasStrings()) {
    icu::UnicodeSetIterator it(set);
    while (it.nextRange()) {
      if (it.isString()) strings.push_back(it.getString());
    }
    // Strings are taken out so they come back only in folded form.
    set.removeAllStrings();
  }
  // Canonical members stay untouched; the changing ones are removed and then their foldings are
  // added.
  set.removeAll(changing);
  for (int32_t r = 0; r < changing.getRangeCount(); ++r) {
    for (UChar32 c = changing.getRangeStart(r); c <= changing.getRangeEnd(r); ++c) {
      set.add(u_foldCase(c, U_FOLD_CASE_DEFAULT));
    }
  }
  // UnicodeString::foldCase applies full folding, so "SS" becomes "ss".
  for (icu::UnicodeString& s : strings) set.add(s.foldCase(U_FOLD_CASE_DEFAULT));
}

// Strings have no complement as code points, so they are dropped first. Under ignore_case, the
// complement keeps only code points that are their own folding: the complement of {a} first
// includes 'A', then loses it as non-canonical.
void complement_set(icu::UnicodeSet& set, bool ignore_case) {
  set.removeAllStrings();
  set.complement();
  if (ignore_case) set.removeAll(non_canonical());
}

// Adds every code point whose simple folding equals the folding of some member, plus those
// foldings. For {k}, 'K' and U+212A both fold to 'k', giving {k, K, U+212A}.
void close_over_case(icu::UnicodeSet& set) {
  icu::UnicodeSet folded(set);
  // Only code points drive the closure. The strings in set stay as they are and are never folded
  // here.
  folded.removeAllStrings();
  fold_set(folded);
  const icu::UnicodeSet& others = non_canonical();
  for (int32_t r = 0; r < others.getRangeCount(); ++r) {
    for (UChar32 c = others.getRangeStart(r); c <= others.getRangeEnd(r); ++c) {
      // Only non-canonical code points need checking; a canonical code point that is in folded is
      // added by the addAll below.
      if (folded.contains(u_foldCase(c, U_FOLD_CASE_DEFAULT))) set.add(c);
    }
  }
  set.addAll(folded);
}

// Resolves the body of \p{...}. The name=value form accepts only gc, sc and scx. A lone name is
// tried as Any, ASCII, Assigned, a listed binary or string property, and finally a
// general-category value. So \p{L} gives the letters, while \p{Latin} without sc= fails.
std::expected<icu::UnicodeSet, std::string> property_set(std::u32string_view body) {
  // Every valid name is ASCII, so non-ASCII text is rejected before conversion.
  if (body.empty() || !is_ascii_text(body)) return std::unexpected("Invalid property name");
  std::string text = unicode::to_utf8(body);
  // Splits at the first '='. In "gc=L=x" the value is "L=x", which fails the exact alias check.
  const auto eq = text.find('=');
  if (eq != std::string::npos) {
    const std::string name = text.substr(0, eq);
    const std::string value = text.substr(eq + 1);
    if (name == "General_Category" || name == "gc")
      return value_set(UCHAR_GENERAL_CATEGORY_MASK, value);
    if (name == "Script" || name == "sc") return value_set(UCHAR_SCRIPT, value);
    // Values of scx are script names, so they are checked and resolved against Script and then
    // applied to Script_Extensions.
    if (name == "Script_Extensions" || name == "scx") {
      if (!exact_value_name(UCHAR_SCRIPT, value)) return std::unexpected("Invalid property name");
      icu::UnicodeSet set;
      UErrorCode status = U_ZERO_ERROR;
      set.applyIntPropertyValue(UCHAR_SCRIPT_EXTENSIONS,
                                u_getPropertyValueEnum(UCHAR_SCRIPT, value.c_str()), status);
      if (U_FAILURE(status)) return std::unexpected("Invalid property name");
      return set;
    }
    return std::unexpected("Invalid property name");
  }
  // The full code point range, surrogates included.
  if (text == "Any") return icu::UnicodeSet(0, 0x10FFFF);
  if (text == "ASCII") return icu::UnicodeSet(0, 0x7F);
  if (text == "Assigned") {
    icu::UnicodeSet set;
    UErrorCode status = U_ZERO_ERROR;
    // Assigned is everything outside Cn, so surrogates (Cs) and private-use code points (Co) count
    // as assigned.
    set.applyIntPropertyValue(UCHAR_GENERAL_CATEGORY_MASK, U_GC_CN_MASK, status);
    set.complement();
    return set;
  }
  // The exact lists come first because u_getPropertyEnum would also accept loosely spelled names.
  if (listed(kBinaryProperties, text) || listed(kStringProperties, text)) {
    const UProperty property = u_getPropertyEnum(text.c_str());
    if (property == UCHAR_INVALID_CODE) return std::unexpected("Invalid property name");
    icu::UnicodeSet set;
    UErrorCode status = U_ZERO_ERROR;
    // The value 1 selects the code points that have the binary property.
    set.applyIntPropertyValue(property, 1, status);
    if (U_FAILURE(status)) return std::unexpected("Invalid property name");
    return set;
  }
  // Any other lone name must be an exact general-category value, such as Lu or Letter.
  return value_set(UCHAR_GENERAL_CATEGORY_MASK, text);
}

}  // namespace qm::web::regex_detail
