#pragma once
// A quillmere-tool subcommand: its name, usage line, one-line summary and entry point.

#include <iosfwd>
#include <span>
#include <string_view>

namespace qm::tool {

// Exit statuses shared by every subcommand.
inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;  // the input was read but refused (answer on stdout)
inline constexpr int exit_usage = 2;    // the command line itself is wrong (message on stderr)

struct Command {
  std::string_view name;
  std::string_view usage;  // arguments after the name, e.g. "<input> [--base <url>]"
  std::string_view summary;
  // args are the arguments after the subcommand's name.
  int (*run)(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);
};

// Prints "usage: quillmere-tool <name> <usage>" to err and returns exit_usage.
int usage_error(const Command& command, std::ostream& err, std::string_view problem);

}  // namespace qm::tool
