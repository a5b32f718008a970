// quillmere-tool url <input> [--base <url>]: parses with the shell's URL parser and prints the
// URL's components, or the failure, as one JSON object.
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "tool/command.hpp"
#include "web/url.hpp"

namespace qm::tool {
namespace {

// Declared ahead so url_command can hold its address.
int run_url(const Arguments& args, std::ostream& out, std::ostream& err);

constexpr std::string_view operands[] = {"<input>"};
constexpr OptionRule options[] = {{"--base", "<url>"}};

}  // namespace

extern const Command url_command;
const Command url_command{
    "url",   operands,
    options, "Parse a URL (WHATWG URL Standard) and print its components as JSON.",
    run_url,
};

namespace {

// err goes unused: both answers, a parse failure included, are JSON on out.
int run_url(const Arguments& args, std::ostream& out, std::ostream&) {
  const std::string_view input = args.operands[0];
  const auto base = args.value("--base");
  const auto url = base ? web::parse_url(input, *base) : web::parse_url(input);
  // ordered_json keeps keys in insertion order, so the fields print in the order they are set
  // below.
  nlohmann::ordered_json answer;
  if (!url) {
    // A failure object holds this single key and nothing else.
    answer["failure"] = web::failure_text(url.error());
    out << answer.dump() << '\n';
    return exit_failure;
  }
  answer["href"] = url->href();
  answer["origin"] = url->origin();
  answer["protocol"] = url->protocol();
  answer["username"] = url->username();
  answer["password"] = url->password();
  answer["host"] = url->host();
  answer["hostname"] = url->hostname();
  answer["port"] = url->port();
  answer["pathname"] = url->pathname();
  answer["search"] = url->search();
  answer["hash"] = url->hash();
  // dump() without an indent keeps the whole object on one line.
  out << answer.dump() << '\n';
  return exit_ok;
}

}  // namespace
}  // namespace qm::tool
