// quillmere-tool semver compare <a> <b>: orders two versions as the update check does (build
// metadata decides when precedence ties) and prints "<", "=" or ">".
#include <ostream>
#include <string>

#include "tool/command.hpp"
#include "web/semver.hpp"

namespace qm::tool {
namespace {

int run_semver(const Arguments& args, std::ostream& out, std::ostream& err);

constexpr std::string_view operands[] = {"<a>", "<b>"};

}  // namespace

extern const Command semver_command;
const Command semver_command{
    "semver compare",
    operands,
    {},
    "Compare two Semantic Versions as the update check does; prints <, = or >.",
    run_semver,
};

namespace {

int run_semver(const Arguments& args, std::ostream& out, std::ostream&) {
  const auto a = web::parse_semantic_version(args.operands[0]);
  const auto b = web::parse_semantic_version(args.operands[1]);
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
