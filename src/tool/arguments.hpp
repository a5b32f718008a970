#pragma once
// The one reading of a subcommand's arguments: its operands in order, and "--name value" or
// "--name" options in any place; "--" ends the options.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::tool {

struct OptionRule {
  std::string_view name;   // "--base"
  std::string_view value;  // what it takes, "<url>"; empty for a flag
  bool required = false;
  bool repeats = false;  // may be given more than once
};

class Arguments {
 public:
  std::vector<std::string_view> operands;

  bool has(std::string_view name) const;
  // The value of an option given once, if given.
  std::optional<std::string_view> value(std::string_view name) const;
  // Every value of a repeatable option, in order.
  std::vector<std::string_view> values(std::string_view name) const;

  void add(std::string_view name, std::string_view value) { given_.emplace_back(name, value); }

 private:
  std::vector<std::pair<std::string_view, std::string_view>> given_;
};

// Reads args against the options and the operands' names (each operand is required). "--help" or
// "-h" in an option's place asks for help, whatever else is wrong; otherwise the first problem is
// the error.
std::expected<Arguments, std::string> read_arguments(std::span<const std::string_view> args,
                                                     std::span<const OptionRule> options,
                                                     std::span<const std::string_view> operands,
                                                     bool& help_wanted);

}  // namespace qm::tool
