#pragma once
// The SHELLEXECUTEINFOW record that open_target hands to ShellExecuteExW, as plain data. The
// Windows layer copies it member by member; hwnd and lpDirectory are always null and every
// member not listed here is zero.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform::windows {

struct ShellExecuteRecord {
  std::uint32_t cb_size = 112;  // sizeof(SHELLEXECUTEINFOW) on x86-64
  std::uint32_t f_mask = 0;
  std::optional<std::u16string> verb;
  std::optional<std::u16string> file;
  std::optional<std::u16string> parameters;
  int show = 1;  // SW_SHOWNORMAL
  std::optional<std::u16string> class_name;

  friend bool operator==(const ShellExecuteRecord&, const ShellExecuteRecord&) = default;
};

// A named program started with the target as its one, quoted, argument.
ShellExecuteRecord program_record(std::string_view program, std::string_view target);
// The handler registered for the target's URL scheme or file type.
ShellExecuteRecord default_handler_record(std::string_view target);
// A folder opened with the "explore" verb of the "folder" class.
ShellExecuteRecord explore_record(std::string_view target);

}  // namespace qm::platform::windows
