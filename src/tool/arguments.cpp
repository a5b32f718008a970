/*
 * Parses command-line arguments against a table of option rules and a list of expected operand
 * names. read_arguments walks the arguments once, recording options and operands in Arguments and
 * keeping only the first problem it meets. After the walk, a help request wins over every error.
 * Next come the first problem, then a missing operand, then a missing required option. The lookups
 * match option names exactly and keep the order in which the options were given.
 */
#include "tool/arguments.hpp"

#include <algorithm>

namespace qm::tool {

bool Arguments::has(std::string_view name) const {
  return std::ranges::any_of(given_, [&](const auto& g) { return g.first == name; });
}

std::optional<std::string_view> Arguments::value(std::string_view name) const {
  for (const auto& [given, value] : given_)
    if (given == name) return value;
  return std::nullopt;
}

std::vector<std::string_view> Arguments::values(std::string_view name) const {
  std::vector<std::string_view> found;
  for (const auto& [given, value] : given_)
    if (given == name) found.push_back(value);
  return found;
}

std::expected<Arguments, std::string> read_arguments(std::span<const std::string_view> args,
                                                     std::span<const OptionRule> options,
                                                     std::span<const std::string_view> operands,
                                                     bool& help_wanted) {
  help_wanted = false;
  Arguments read;
  std::optional<std::string> problem;
  const auto note = [&](std::string text) {
    // Later problems are dropped, so the message names the earliest one.
    if (!problem) problem = std::move(text);
  };
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Anything not starting with "--" is an operand, including "-" and single-dash words other
    // than -h; after "--", every argument is an operand.
    if (options_done || !(arg.starts_with("--") || arg == "-h")) {
      // An extra operand is a problem, but the walk goes on so that a later --help still wins.
      if (read.operands.size() == operands.size())
        note("unexpected argument \"" + std::string(arg) + "\"");
      else
        read.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      help_wanted = true;
      continue;
    }
    const auto option = std::ranges::find(options, arg, &OptionRule::name);
    if (option == options.end()) {
      note("unknown option " + std::string(arg));
    } else if (!option->repeats && read.has(arg)) {
      note(std::string(arg) + " given twice");
    } else if (option->value.empty()) {
      read.add(option->name, {});
    } else if (i + 1 == args.size()) {
      note(std::string(arg) + " needs a value");
    } else {
      // The next argument is taken as the value even when it starts with "--"; for example, "--out
      // --help" stores "--help".
      read.add(option->name, args[++i]);
    }
  }
  if (help_wanted) return read;
  if (problem) return std::unexpected(*problem);
  if (read.operands.size() < operands.size())
    return std::unexpected("expected " + std::string(operands[read.operands.size()]));
  for (const OptionRule& wanted : options)
    if (wanted.required && !read.has(wanted.name))
      return std::unexpected(std::string(wanted.name) + " is required");
  return read;
}

}  // namespace qm::tool
