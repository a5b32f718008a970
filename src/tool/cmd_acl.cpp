// quillmere-tool acl <command-key> --window <label> --url <page-url> [--in-frame]: asks the
// shell's own access policy about one bridge call, from the window's own document or from a
// frame inside it, and prints the grants that admit it as JSON, or the refusal text the page
// would get. Local pages are those of the built-in origin that this platform's shell serves.
#include <optional>
#include <ostream>
#include <string>

#include "access/grant_json.hpp"
#include "access/origin.hpp"
#include "access/shipped_policy.hpp"
#include "config/workbench.hpp"
#include "shell/builtin_origin.hpp"
#include "tool/command.hpp"

namespace qm::tool {
namespace {

int run_acl(const Arguments& args, std::ostream& out, std::ostream& err);

constexpr std::string_view operands[] = {"<command-key>"};
constexpr OptionRule options[] = {
    {"--window", "<label>", true}, {"--url", "<page-url>", true}, {"--in-frame", ""}};

}  // namespace

extern const Command acl_command;
const Command acl_command{
    "acl",   operands,
    options, "Show which grants admit a bridge call, or the text it is refused with.",
    run_acl,
};

namespace {

int run_acl(const Arguments& args, std::ostream& out, std::ostream& err) {
  const std::string_view key = args.operands[0];
  const std::string_view window = *args.value("--window");
  const std::string_view url = *args.value("--url");
  auto policy = access::build_access_policy(config::workbench_origin());
  if (!policy) {
    return fail(acl_command, err, policy.error());
  }
  // A window of this shell holds one webview, labelled like the window.
  const access::BuiltinOrigin builtin(shell::kPlatformBuiltinOrigin);
  auto grants = policy->check_access(
      key, window, window, access::classify_origin(url, builtin, !args.has("--in-frame")));
  if (!grants) {
    out << grants.error() << '\n';
    return exit_failure;
  }
  out << access::grants_to_json(*grants).dump() << '\n';
  return exit_ok;
}

}  // namespace
}  // namespace qm::tool
