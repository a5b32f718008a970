// quillmere-tool rfc3339 <text>: reads an RFC 3339 date-time as the update check reads a
// manifest's publication time and prints the form it hands to pages.
#include <ostream>

#include "tool/command.hpp"
#include "web/rfc3339.hpp"

namespace qm::tool {
namespace {

int run_rfc3339(const Arguments& args, std::ostream& out, std::ostream& err);

constexpr std::string_view operands[] = {"<text>"};

}  // namespace

extern const Command rfc3339_command;
const Command rfc3339_command{
    "rfc3339",
    operands,
    {},
    "Parse an RFC 3339 date-time and print it written back as the update check returns it.",
    run_rfc3339,
};

namespace {

int run_rfc3339(const Arguments& args, std::ostream& out, std::ostream&) {
  const auto time = web::parse_rfc3339(args.operands[0]);
  if (!time) {
    out << time.error() << '\n';
    return exit_failure;
  }
  const auto written = web::format_rfc3339(*time);
  out << (written ? *written : written.error()) << '\n';
  return written ? exit_ok : exit_failure;
}

}  // namespace
}  // namespace qm::tool
