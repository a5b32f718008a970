// quillmere-tool guard <url>: what the shell's navigation guard does with a top-level
// navigation to url, from the same decision code and the same workbench host as the shell.
#include <ostream>
#include <string>

#include "guard/navigation_decision.hpp"
#include "tool/command.hpp"
#include "web/url.hpp"

namespace qm::tool {
namespace {

int run_guard(const Arguments& args, std::ostream& out, std::ostream& err);

constexpr std::string_view operands[] = {"<url>"};

}  // namespace

extern const Command guard_command;
const Command guard_command{
    "guard",
    operands,
    {},
    "Show the navigation guard's decision: stay, hand-out <text given to the OS>, refuse or "
    "pass.",
    run_guard,
};

namespace {

int run_guard(const Arguments& args, std::ostream& out, std::ostream&) {
  const auto url = web::parse_url(args.operands[0]);
  if (!url) {
    out << "pass (not a URL)\n";
    return exit_ok;
  }
  switch (guard::decide_navigation(*url, guard::workbench_host())) {
    case guard::NavigationDecision::stay:
      out << "stay\n";
      break;
    case guard::NavigationDecision::hand_out:
      out << "hand-out " << url->href() << '\n';
      break;
    case guard::NavigationDecision::refuse:
      out << "refuse\n";
      break;
    case guard::NavigationDecision::pass:
      out << "pass\n";
      break;
  }
  return exit_ok;
}

}  // namespace
}  // namespace qm::tool
