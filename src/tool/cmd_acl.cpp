// quillmere-tool acl <command-key> --window <label> --url <page-url>: asks the shell's own
// access policy about one bridge call and prints the grants that admit it as JSON, or the
// refusal text the page would get.
#include <optional>
#include <ostream>
#include <string>

#include "access/grant_json.hpp"
#include "access/origin.hpp"
#include "access/shipped_policy.hpp"
#include "config/workbench.hpp"
#include "tool/command.hpp"

namespace qm::tool {
namespace {

int run_acl(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace

extern const Command acl_command;
const Command acl_command{
    "acl",
    "<command-key> --window <label> --url <page-url>",
    "Show which grants admit a bridge call, or the text it is refused with.",
    run_acl,
};

namespace {

int run_acl(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  std::optional<std::string_view> key, window, url;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--window" || arg == "--url") {
      if (i + 1 == args.size())
        return usage_error(acl_command, err, std::string(arg) + " needs a value");
      (arg == "--window" ? window : url) = args[++i];
    } else if (arg.starts_with("--") || key) {
      return usage_error(acl_command, err, "unexpected argument \"" + std::string(arg) + "\"");
    } else {
      key = arg;
    }
  }
  if (!key || !window || !url) {
    return usage_error(acl_command, err, "a command key, --window and --url are required");
  }
  auto policy = access::build_access_policy(config::workbench_origin());
  if (!policy) {
    err << "quillmere-tool acl: " << policy.error() << '\n';
    return exit_failure;
  }
  // A window of this shell holds one webview, labelled like the window.
  auto grants = policy->check_access(*key, *window, *window, access::classify_origin(*url));
  if (!grants) {
    out << grants.error() << '\n';
    return exit_failure;
  }
  out << access::grants_to_json(*grants).dump() << '\n';
  return exit_ok;
}

}  // namespace
}  // namespace qm::tool
