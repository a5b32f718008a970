#include "platform/windows/restart_command_line.hpp"

#include "platform/windows/command_line.hpp"

namespace qm::platform::windows {

std::string restart_command_line(const std::string& program,
                                 std::span<const std::string> arguments) {
  // The program name is read up to the closing quote, with no escapes; paths hold no quotes.
  std::string line = "\"" + program + "\"";
  for (const std::string& argument : arguments) line += " " + quote_argument(argument);
  return line;
}

}  // namespace qm::platform::windows
