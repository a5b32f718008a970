// quillmere-tool semver compare <a> <b>: orders two versions as the update check does (build
// metadata decides when precedence ties) and prints "<", "=" or ">".
#include <ostream>
#include <string>

#include "tool/command.hpp"
#include "web/semver.hpp"

namespace qm::tool {
namespace {

int run_semver(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace

extern const Command semver_command;
const Command semver_command{
    "semver",
    "compare <a> <b>",
    "Compare two Semantic Versions as the update check does; prints <, = or >.",
    run_semver,
};

namespace {

int run_semver(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args[0] != "compare")
    return usage_error(semver_command, err, "the only subcommand is compare");
  if (args.size() != 3) return usage_error(semver_command, err, "compare takes two versions");
  const auto a = web::parse_semantic_version(args[1]);
  const auto b = web::parse_semantic_version(args[2]);
  for (const auto* v : {&a, &b}) {
    if (!*v) {
      out << v->error() << '\n';
      return exit_failure;
    }
  }
  const auto order = *a <=> *b;
  out << (order < 0 ? "<" : order > 0 ? ">" : "=") << '\n';
  return exit_ok;
}

}  // namespace
}  // namespace qm::tool
