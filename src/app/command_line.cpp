/*
 * Handles --help and --version before the shell starts, printing the usage text or the product
 * name and version to the given stream.
 */
#include "app/command_line.hpp"

#include <string_view>

#include "config/constants.hpp"

namespace qm::app {

namespace {

constexpr std::string_view kUsage =
    "Usage: quillmere [--help | --version]\n"
    "\n"
    "Shows the Quillmere workbench in a desktop window. A second start brings the running\n"
    "window to the front instead of opening another one.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  -v, --version  print the name and version and exit\n"
    "\n"
    "Any other arguments are kept and passed on when the shell restarts itself.\n";

}  // namespace

std::optional<int> answer_command_line(std::span<char* const> argv, std::ostream& out) {
  // Scans from argv[1] and stops at a null entry; the first help or version option wins, so "-v
  // --help" prints the version.
  for (std::size_t i = 1; i < argv.size() && argv[i]; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      out << kUsage;
      return 0;
    }
    if (arg == "--version" || arg == "-v") {
      out << config::kProductName << ' ' << config::kVersion << '\n';
      return 0;
    }
  }
  // Arguments that are not recognized are not errors; they stay with the shell.
  return std::nullopt;
}

}  // namespace qm::app
