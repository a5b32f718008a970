#include "platform/windows/shell_execute_record.hpp"

#include "platform/windows/command_line.hpp"
#include "platform/windows/utf16.hpp"

namespace qm::platform::windows {

ShellExecuteRecord program_record(std::string_view program, std::string_view target) {
  ShellExecuteRecord r;
  r.file = to_utf16(program);
  // Quoted, so a target with blanks stays one argument instead of several words or flags.
  r.parameters = to_utf16(quote_argument(target));
  return r;
}

ShellExecuteRecord default_handler_record(std::string_view target) {
  ShellExecuteRecord r;
  r.file = to_utf16(target);
  return r;
}

ShellExecuteRecord explore_record(std::string_view target) {
  ShellExecuteRecord r;
  r.verb = u"explore";
  r.file = to_utf16(target);
  r.class_name = u"folder";
  return r;
}

}  // namespace qm::platform::windows
