// quillmere-tool: the shell's command-line companion. Each subcommand lives in its own
// cmd_<name>.cpp and is one row of the table below; its arguments are read here, from the row.
#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/constants.hpp"
#include "tool/command.hpp"

namespace qm::tool {

// These are declared here and defined in the listed files; only their addresses are taken below.
extern const Command url_command;             // cmd_url.cpp
extern const Command semver_command;          // cmd_semver.cpp
extern const Command rfc3339_command;         // cmd_rfc3339.cpp
extern const Command acl_command;             // cmd_acl.cpp
extern const Command guard_command;           // cmd_guard.cpp
extern const Command keygen_command;          // cmd_keygen.cpp
extern const Command sign_command;            // cmd_sign.cpp
extern const Command verify_command;          // cmd_verify.cpp
extern const Command manifest_check_command;  // cmd_manifest.cpp
extern const Command manifest_make_command;   // cmd_manifest_make.cpp

namespace {

// The order of this table is both the order help lists the commands in and the order main tries
// them; the first command whose whole name matches is run.
const Command* const commands[] = {
    &url_command,           &semver_command, &rfc3339_command,
    &acl_command,           &guard_command,  &keygen_command,
    &sign_command,          &verify_command, &manifest_check_command,
    &manifest_make_command,
};

void print_help(std::ostream& out) {
  out << "usage: quillmere-tool <command> [arguments]\n\ncommands:\n";
  for (const Command* command : commands)
    out << "  " << usage_text(*command) << "\n      " << command->summary << '\n';
  out << "\nquillmere-tool <command> --help shows one command's usage; quillmere-tool --version\n"
         "the version, which is the shell's it was built with.\n";
}

void print_usage(const Command& command, std::ostream& out) {
  out << "usage: quillmere-tool " << usage_text(command) << '\n';
}

// A name without a space keeps its whole text, because find gives npos; "manifest make" gives
// "manifest".
std::string_view first_word(std::string_view name) {
  return name.substr(0, name.find(' '));
}

// The words of the command's name that args starts with; 0 when they do not match.
std::size_t matched_words(const Command& command, std::span<const std::string_view> args) {
  // For the name "manifest make" and the args {"manifest", "make", "x"}, the loop matches
  // "manifest", drops it with its space, matches "make" and returns 2. The args {"manifest"} give
  // 0, because they run out first.
  std::string_view name = command.name;
  std::size_t words = 0;
  for (; !name.empty(); ++words) {
    const std::string_view word = first_word(name);
    if (words == args.size() || args[words] != word) return 0;
    // On the last word there is no trailing space, so min keeps remove_prefix within the name.
    name.remove_prefix(std::min(name.size(), word.size() + 1));
  }
  return words;
}

// A first word shared by several commands ("manifest") without a second that names one.
int family_answer(std::string_view family, std::span<const std::string_view> rest) {
  // Only --help or -h as the first word after the family counts as a request for help; anything
  // else is reported as an error.
  const bool help = !rest.empty() && (rest[0] == "--help" || rest[0] == "-h");
  std::ostream& out = help ? std::cout : std::cerr;
  if (!help)
    out << "quillmere-tool " << family << ": "
        << (rest.empty() ? "expected a subcommand"
                         : "unknown subcommand \"" + std::string(rest[0]) + "\"")
        << '\n';
  // Every command sharing the family word is listed: to standard output for help, to standard
  // error otherwise.
  for (const Command* command : commands)
    if (first_word(command->name) == family) print_usage(*command, out);
  return help ? exit_ok : exit_usage;
}

}  // namespace

// An option named "--key" with the value "FILE" that is optional and repeats gives "[--key FILE
// ...]"; a required option is written without brackets.
std::string usage_text(const Command& command) {
  std::string text(command.name);
  for (std::string_view operand : command.operands) text += " " + std::string(operand);
  for (const OptionRule& option : command.options) {
    std::string part(option.name);
    if (!option.value.empty()) part += " " + std::string(option.value);
    if (option.repeats) part += " ...";
    text += " " + (option.required ? part : "[" + part + "]");
  }
  return text;
}

// The problem line comes first and the command's usage after it, both on err.
int usage_error(const Command& command, std::ostream& err, std::string_view problem) {
  fail(command, err, problem);
  print_usage(command, err);
  return exit_usage;
}

// The problem is prefixed with the tool and the command's full name, and status is returned
// unchanged so callers can return the result directly.
int fail(const Command& command, std::ostream& err, std::string_view problem, int status) {
  err << "quillmere-tool " << command.name << ": " << problem << '\n';
  return status;
}

int main(int argc, char** argv) {
  // argv[0], the program's own path, is skipped.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) {
    print_help(std::cerr);
    return exit_usage;
  }
  // Help, version and commands are recognised only as the first argument.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print_help(std::cout);
    return exit_ok;
  }
  // The tool is built with the shell it serves: one version for both.
  if (args[0] == "--version" || args[0] == "-v") {
    std::cout << "quillmere-tool " << config::kVersion << '\n';
    return exit_ok;
  }
  for (const Command* command : commands) {
    // Commands whose name is not at the front of args give 0 and are passed over.
    const std::size_t words = matched_words(*command, args);
    if (words == 0) continue;
    bool help = false;
    // Only the arguments after the name's words are parsed; help is checked before the result, so
    // a help request is answered ahead of any parse error.
    auto read =
        read_arguments(std::span(args).subspan(words), command->options, command->operands, help);
    if (help) {
      print_usage(*command, std::cout);
      std::cout << command->summary << '\n';
      return exit_ok;
    }
    if (!read) return usage_error(*command, std::cerr, read.error());
    return command->run(*read, std::cout, std::cerr);
  }
  // This point is reached only when no full name matched, so a first word such as "manifest",
  // alone or followed by an unknown word, gets the family's answer.
  for (const Command* command : commands)
    if (first_word(command->name) == args[0])
      return family_answer(args[0], std::span(args).subspan(1));
  std::cerr << "quillmere-tool: unknown command \"" << args[0] << "\"\n";
  print_help(std::cerr);
  return exit_usage;
}

}  // namespace qm::tool

// The namespaced main is an ordinary function; the program entry only forwards argc and argv to it
// and returns its status.
int main(int argc, char** argv) {
  return qm::tool::main(argc, argv);
}
