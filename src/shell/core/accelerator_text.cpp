/*
 * Builds the text a Windows menu prints for an accelerator. Modifier prefixes come first in a
 * fixed order, then the key. A single letter is upper-cased, a name found in the keysym table is
 * renamed, and any other name is printed as given.
 */
#include "shell/core/accelerator_text.hpp"

#include <array>
#include <utility>

namespace qm::shell::core {

namespace {

// Keys whose X keysym name is not what a Windows menu prints.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kPrinted = {{
    {"space", "Space"},
    {"Return", "Enter"},
    {"BackSpace", "Backspace"},
    {"Delete", "Del"},
    {"Insert", "Ins"},
    {"Escape", "Esc"},
    {"Page_Up", "PgUp"},
    {"Page_Down", "PgDn"},
    {"plus", "+"},
    {"minus", "-"},
    {"equal", "="},
    {"comma", ","},
    {"period", "."},
    {"slash", "/"},
    {"semicolon", ";"},
    {"apostrophe", "'"},
    {"bracketleft", "["},
    {"bracketright", "]"},
    {"backslash", "\\"},
    {"grave", "`"},
    {"Print", "PrtSc"},
    {"Caps_Lock", "Caps Lock"},
    {"Num_Lock", "Num Lock"},
    {"Up", "Up"},
    {"Down", "Down"},
    {"Tab", "Tab"},
}};

}  // namespace

std::string accelerator_text(const Accelerator& a) {
  std::string out;
  for (auto [bit, name] : {std::pair{kControl, "Ctrl+"}, std::pair{kAlt, "Alt+"},
                           std::pair{kShift, "Shift+"}, std::pair{kSuper, "Win+"}}) {
    if (a.modifiers & bit) out += name;
  }
  // Any one-character key is printed as itself with a to z capitalised, so key "s" with Control
  // and Shift gives "Ctrl+Shift+S".
  if (a.key.size() == 1) {
    const char c = a.key[0];
    out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return out;
  }
  // The table search is linear and matches names exactly, case included.
  for (const auto& [keysym, printed] : kPrinted) {
    if (a.key == keysym) return out + std::string(printed);
  }
  return out + a.key;  // F1 to F24, Home, End, Left, Right: printed as named
}

std::string menu_label(std::string_view text, const std::optional<Accelerator>& accelerator) {
  std::string out(text);
  // The tab separates the label from the accelerator text, which a Windows menu shows in its own
  // column.
  if (accelerator) out += "\t" + accelerator_text(*accelerator);
  return out;
}

}  // namespace qm::shell::core
