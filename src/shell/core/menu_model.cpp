/*
 * Holds the name tables for menu kinds, predefined items, modifiers and keys, and the helpers
 * built on them: accelerator strings become a modifier mask plus an X keysym name, '&' mnemonics
 * become GTK's '_' form, and MenuNode trees are searched depth first. Names map to enums by linear
 * scans of small constexpr arrays. The reverse lookups (kind_name, info) dereference their find
 * result unchecked, so each enum value must keep a row in its table. parse_accelerator splits on
 * '+' and tries each part first as a modifier, then as a key. Fresh item ids come from one
 * process-wide counter.
 */
#include "shell/core/menu_model.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#include "web/ascii.hpp"

namespace qm::shell::core {

namespace {

constexpr std::array<std::pair<std::string_view, MenuKind>, 6> kKinds = {{
    {"Menu", MenuKind::Menu},
    {"MenuItem", MenuKind::Normal},
    {"Check", MenuKind::Check},
    {"Icon", MenuKind::Icon},
    {"Submenu", MenuKind::Submenu},
    {"Predefined", MenuKind::Predefined},
}};

struct PredefinedInfo {
  std::string_view name;
  Predefined kind;
  std::string_view text;
  std::string_view accelerator;
};

constexpr std::array<PredefinedInfo, 18> kPredefined = {{
    {"Separator", Predefined::Separator, "", ""},
    {"Copy", Predefined::Copy, "&Copy", "Ctrl+C"},
    {"Cut", Predefined::Cut, "Cu&t", "Ctrl+X"},
    {"Paste", Predefined::Paste, "&Paste", "Ctrl+V"},
    {"SelectAll", Predefined::SelectAll, "Select &All", "Ctrl+A"},
    {"Undo", Predefined::Undo, "&Undo", "Ctrl+Z"},
    {"Redo", Predefined::Redo, "&Redo", "Ctrl+Shift+Z"},
    {"Minimize", Predefined::Minimize, "Mi&nimize", ""},
    {"Maximize", Predefined::Maximize, "Ma&ximize", ""},
    {"Fullscreen", Predefined::Fullscreen, "&Fullscreen", "F11"},
    {"Hide", Predefined::Hide, "&Hide", ""},
    {"CloseWindow", Predefined::CloseWindow, "&Close Window", "Ctrl+W"},
    {"Quit", Predefined::Quit, "&Quit", "Ctrl+Q"},
    {"About", Predefined::About, "&About", ""},
    {"Services", Predefined::Services, "", ""},
    {"HideOthers", Predefined::HideOthers, "", ""},
    {"ShowAll", Predefined::ShowAll, "", ""},
    {"BringAllToFront", Predefined::BringAllToFront, "", ""},
}};

// A new Predefined value needs a row in kPredefined as well, since the find result is dereferenced
// without a check.
const PredefinedInfo& info(Predefined p) {
  return *std::ranges::find(kPredefined, p, &PredefinedInfo::kind);
}

// Expects `name` already lowercased, as parse_accelerator passes it; the "cmdorctrl" family maps
// to Control while "cmd" and "command" map to Super.
std::optional<unsigned> modifier(const std::string& name) {
  static constexpr std::array<std::pair<std::string_view, unsigned>, 14> kModifiers = {{
      {"shift", kShift},
      {"ctrl", kControl},
      {"control", kControl},
      // The command key's place is taken by Control here.
      {"cmdorctrl", kControl},
      {"cmdorcontrol", kControl},
      {"commandorctrl", kControl},
      {"commandorcontrol", kControl},
      {"alt", kAlt},
      {"option", kAlt},
      {"altgr", kAlt},
      {"super", kSuper},
      {"meta", kSuper},
      {"cmd", kSuper},
      {"command", kSuper},
  }};
  for (const auto& [text, bit] : kModifiers)
    if (name == text) return bit;
  return std::nullopt;
}

// Tries, in order, physical key codes, a single letter or digit, F1 to F24, then the named table;
// the result is a keysym name, or nullopt when none matches.
std::optional<std::string> key_name(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 38> kKeys = {{
      {"space", "space"},
      {"tab", "Tab"},
      {"enter", "Return"},
      {"return", "Return"},
      {"backspace", "BackSpace"},
      {"delete", "Delete"},
      {"del", "Delete"},
      {"insert", "Insert"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"arrowup", "Up"},
      {"arrowdown", "Down"},
      {"arrowleft", "Left"},
      {"arrowright", "Right"},
      {"plus", "plus"},
      {"minus", "minus"},
      {"=", "equal"},
      {"-", "minus"},
      {",", "comma"},
      {".", "period"},
      {"/", "slash"},
      {";", "semicolon"},
      {"'", "apostrophe"},
      {"[", "bracketleft"},
      {"]", "bracketright"},
      {"\\", "backslash"},
      {"`", "grave"},
      {"printscreen", "Print"},
      {"capslock", "Caps_Lock"},
      {"numlock", "Num_Lock"},
  }};
  std::string l = web::ascii_lowercase(text);
  // KeyA and Digit1, the names of the keys' places.
  if (l.size() == 4 && l.starts_with("key") && web::is_ascii_alpha(l[3])) l = l.substr(3);
  // "Digit1" lowercases to "digit1", six characters, and is cut to "1".
  if (l.size() == 6 && l.starts_with("digit") && web::is_ascii_digit(l[5])) l = l.substr(5);
  // A single letter or digit is its own keysym, kept lowercase: "A" gives "a". Single punctuation
  // falls through to the table.
  if (l.size() == 1 && web::is_ascii_alnum(l[0])) return l;
  // Any two or three characters starting with 'f' are taken as a function key: "f5" gives n = 5
  // and "F5", while "f0" and "f25" fail. No table name starts with 'f', so returning early loses
  // nothing.
  if (l.size() >= 2 && l.size() <= 3 && l[0] == 'f') {
    int n = 0;
    for (char c : l.substr(1)) {
      if (!web::is_ascii_digit(c)) return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
    return std::nullopt;
  }
  // Several spellings share a keysym: "enter" and "return" both give "Return".
  for (const auto& [name, keysym] : kKeys)
    if (l == name) return std::string(keysym);
  return std::nullopt;
}

// Preorder over the items below `n` (`n` itself is never compared); `out` doubles as the found
// flag, so once set every level stops before its remaining siblings.
void find_in(const MenuNode& n, std::string_view id, std::shared_ptr<MenuNode>& out) {
  for (const auto& item : n.items) {
    if (out) return;
    if (item->id == id) {
      out = item;
      return;
    }
    find_in(*item, id, out);
  }
}

}  // namespace

// Unchecked like info(): every MenuKind has a row in kKinds. Normal is named "MenuItem".
std::string_view kind_name(MenuKind k) {
  return std::ranges::find(kKinds, k, &std::pair<std::string_view, MenuKind>::second)->first;
}

std::optional<MenuKind> kind_from_name(std::string_view name) {
  for (const auto& [text, kind] : kKinds)
    if (text == name) return kind;
  return std::nullopt;
}

// Exact, case-sensitive match: "copy" is unknown, "Copy" is not.
std::optional<Predefined> predefined_from_name(std::string_view name) {
  for (const auto& p : kPredefined)
    if (p.name == name) return p.kind;
  return std::nullopt;
}

// The four kinds left out are the ones whose table rows have neither text nor accelerator.
bool shown_here(Predefined p) {
  return p != Predefined::Services && p != Predefined::HideOthers && p != Predefined::ShowAll &&
         p != Predefined::BringAllToFront;
}

std::string_view default_text(Predefined p) {
  return info(p).text;
}

std::string_view default_accelerator(Predefined p) {
  return info(p).accelerator;
}

// Trace of "Ctrl++": the first part is "Ctrl" (Control); at start 5 the '+' sits at start, so the
// search skips it, the part becomes "+", read as "plus", and the result is {Control, "plus"}.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  auto fail = [&](std::string_view why) {
    return std::unexpected("invalid accelerator `" + std::string(text) + "`: " + std::string(why));
  };
  Accelerator out;
  bool have_key = false;
  std::size_t start = 0;
  // Empty text still runs once: the part is empty and the parse fails.
  while (start <= text.size()) {
    std::size_t plus = text.find('+', start);
    // A '+' right after a separator (or at the end) is the key itself: "Ctrl++".
    if (plus == start && start < text.size()) plus = text.find('+', start + 1);
    std::string_view part =
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    if (part.empty()) return fail("an empty part");
    std::string name = web::ascii_lowercase(part);
    // Modifiers may repeat and are OR-ed ("Ctrl+Control+A" is Control with "a"), but must come
    // before the key: "A+Ctrl" fails.
    if (auto bit = modifier(name)) {
      if (have_key) return fail("a modifier after the key");
      out.modifiers |= *bit;
    } else if (auto key = key_name(part == "+" ? "plus" : part)) {
      if (have_key) return fail("more than one key");
      out.key = *key;
      have_key = true;
    } else {
      return fail("unknown key `" + std::string(part) + "`");
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
    // A trailing separator, as in "Ctrl+", leaves nothing after it.
    if (start == text.size()) return fail("an empty part");
  }
  // Modifiers alone, like "Ctrl+Shift", are not an accelerator.
  if (!have_key) return fail("no key");
  return out;
}

// "Save &As" gives "Save _As", "R&&D" gives "R&D", and a lone trailing '&' becomes '_'.
std::string mnemonic_label(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else if (c == '_') {
      // GTK would read a single '_' as a mnemonic, so a literal one is doubled: "a_b" gives
      // "a__b".
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

// Compares addresses, so an equal-looking node elsewhere does not count; recursion goes as deep as
// the tree.
bool MenuNode::contains(const MenuNode& other) const {
  if (this == &other) return true;
  return std::ranges::any_of(items, [&](const auto& i) { return i->contains(other); });
}

// Returns null when no item below matches; this node's own id is never checked.
std::shared_ptr<MenuNode> MenuNode::find(std::string_view item_id) const {
  std::shared_ptr<MenuNode> out;
  find_in(*this, item_id, out);
  return out;
}

nlohmann::json item_ref(const MenuNode& n) {
  return nlohmann::json::array({n.rid, kind_name(n.kind)});
}

// Atomic and static, so ids are never repeated within the process; the first is "qm-menu-1".
std::string next_menu_id() {
  static std::atomic<std::uint64_t> next{1};
  return "qm-menu-" + std::to_string(next.fetch_add(1));
}

}  // namespace qm::shell::core
