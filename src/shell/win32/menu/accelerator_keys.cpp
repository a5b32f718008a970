/*
 * Turns the shell's accelerators into rows of a Win32 accelerator table. virtual_key maps a key
 * name to a virtual-key code. accelerator_row adds the control, alt and shift flags and the
 * command id.
 */
#include "shell/win32/menu/accelerator_keys.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace qm::shell::win32 {

namespace {

// The X keysym names the accelerator parser gives, as virtual keys (punctuation: a US layout's).
constexpr std::array<std::pair<std::string_view, WORD>, 35> kKeys = {{
    {"space", VK_SPACE},
    {"Tab", VK_TAB},
    {"Return", VK_RETURN},
    {"BackSpace", VK_BACK},
    {"Delete", VK_DELETE},
    {"Insert", VK_INSERT},
    {"Escape", VK_ESCAPE},
    {"Home", VK_HOME},
    {"End", VK_END},
    {"Page_Up", VK_PRIOR},
    {"Page_Down", VK_NEXT},
    {"Up", VK_UP},
    {"Down", VK_DOWN},
    {"Left", VK_LEFT},
    {"Right", VK_RIGHT},
    {"plus", VK_OEM_PLUS},
    {"minus", VK_OEM_MINUS},
    {"equal", VK_OEM_PLUS},
    {"comma", VK_OEM_COMMA},
    {"period", VK_OEM_PERIOD},
    {"slash", VK_OEM_2},
    {"semicolon", VK_OEM_1},
    {"apostrophe", VK_OEM_7},
    {"bracketleft", VK_OEM_4},
    {"bracketright", VK_OEM_6},
    {"backslash", VK_OEM_5},
    {"grave", VK_OEM_3},
    {"Print", VK_SNAPSHOT},
    {"Caps_Lock", VK_CAPITAL},
    {"Num_Lock", VK_NUMLOCK},
    {"KP_Add", VK_ADD},
    {"KP_Subtract", VK_SUBTRACT},
    {"KP_Multiply", VK_MULTIPLY},
    {"KP_Divide", VK_DIVIDE},
    {"KP_Enter", VK_RETURN},
}};

// A single lowercase letter maps to its uppercase code, so 'q' gives 'Q'. A single digit maps to
// itself. Any other single character, including an uppercase letter, gets none.
std::optional<WORD> virtual_key(std::string_view key) {
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return static_cast<WORD>('A' + (c - 'a'));
    if (c >= '0' && c <= '9') return static_cast<WORD>(c);
    return std::nullopt;
  }
  // F followed by one or two digits names a function key: "F5" gives VK_F1 + 4. "F0", "F25" and
  // "Fx" get none.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    int n = 0;
    for (char c : key.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 24) return static_cast<WORD>(VK_F1 + n - 1);
    return std::nullopt;
  }
  // Any other name is an exact, case-sensitive lookup in kKeys.
  for (const auto& [name, vk] : kKeys)
    if (key == name) return vk;
  return std::nullopt;
}

}  // namespace

std::optional<ACCEL> accelerator_row(const core::Accelerator& a, WORD command) {
  // An ACCEL has no flag for the Windows key, so a Super accelerator gets no row at all. Otherwise
  // it would fire without Super held.
  if (a.modifiers & core::kSuper) return std::nullopt;
  auto vk = virtual_key(a.key);
  if (!vk) return std::nullopt;
  // FVIRTKEY makes the key field a virtual-key code instead of a character code.
  BYTE flags = FVIRTKEY;
  if (a.modifiers & core::kControl) flags |= FCONTROL;
  if (a.modifiers & core::kAlt) flags |= FALT;
  if (a.modifiers & core::kShift) flags |= FSHIFT;
  return ACCEL{flags, *vk, command};
}

}  // namespace qm::shell::win32
