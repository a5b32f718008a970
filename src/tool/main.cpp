// quillmere-tool: the shell's command-line companion. Each subcommand lives in its own
// cmd_<name>.cpp and is one row of the table below.
#include <iostream>
#include <string_view>
#include <vector>

#include "tool/command.hpp"

namespace qm::tool {

extern const Command url_command;      // cmd_url.cpp
extern const Command semver_command;   // cmd_semver.cpp
extern const Command rfc3339_command;  // cmd_rfc3339.cpp
extern const Command acl_command;      // cmd_acl.cpp
extern const Command guard_command;    // cmd_guard.cpp
extern const Command keygen_command;   // cmd_keygen.cpp
extern const Command sign_command;     // cmd_sign.cpp
extern const Command verify_command;   // cmd_verify.cpp
extern const Command manifest_command;  // cmd_manifest.cpp

namespace {

const Command* const commands[] = {
    &url_command,
    &semver_command,
    &rfc3339_command,
    &acl_command,
    &guard_command,
    &keygen_command,
    &sign_command,
    &verify_command,
    &manifest_command,
};

void print_help(std::ostream& out) {
  out << "usage: quillmere-tool <command> [arguments]\n\ncommands:\n";
  for (const Command* command : commands) {
    out << "  " << command->name << ' ' << command->usage << "\n      " << command->summary << '\n';
  }
  out << "\nquillmere-tool <command> --help shows one command's usage.\n";
}

}  // namespace

int usage_error(const Command& command, std::ostream& err, std::string_view problem) {
  err << "quillmere-tool " << command.name << ": " << problem << '\n'
      << "usage: quillmere-tool " << command.name << ' ' << command.usage << '\n';
  return exit_usage;
}

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) {
    print_help(std::cerr);
    return exit_usage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print_help(std::cout);
    return exit_ok;
  }
  for (const Command* command : commands) {
    if (command->name != args[0]) continue;
    const std::span<const std::string_view> rest(args.begin() + 1, args.end());
    if (rest.size() == 1 && (rest[0] == "--help" || rest[0] == "-h")) {
      std::cout << "usage: quillmere-tool " << command->name << ' ' << command->usage << '\n'
                << command->summary << '\n';
      return exit_ok;
    }
    return command->run(rest, std::cout, std::cerr);
  }
  std::cerr << "quillmere-tool: unknown command \"" << args[0] << "\"\n";
  print_help(std::cerr);
  return exit_usage;
}

}  // namespace qm::tool

int main(int argc, char** argv) {
  return qm::tool::main(argc, argv);
}
