#pragma once
// A quillmere-tool subcommand: its name, what it takes, a one-line summary and its entry point.
// main.cpp reads every command line through the command's row, so each run sees arguments
// already checked against it.
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "tool/arguments.hpp"

namespace qm::tool {

// Exit statuses shared by every subcommand.
inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;  // an input was read but refused
inline constexpr int exit_usage = 2;    // the command line itself is wrong, or names no file

struct Command {
  std::string_view name;                       // one or two words: "url", "manifest make"
  std::span<const std::string_view> operands;  // e.g. "<input>"; each one required
  std::span<const OptionRule> options;
  std::string_view summary;
  int (*run)(const Arguments& args, std::ostream& out, std::ostream& err);
};

// "<name> <operands> <options>", as usage lines and the overview show it.
std::string usage_text(const Command& command);

// Prints "quillmere-tool <name>: <problem>" and the usage line to err; returns exit_usage.
int usage_error(const Command& command, std::ostream& err, std::string_view problem);
// Prints "quillmere-tool <name>: <problem>" to err; returns status.
int fail(const Command& command, std::ostream& err, std::string_view problem,
         int status = exit_failure);

}  // namespace qm::tool
