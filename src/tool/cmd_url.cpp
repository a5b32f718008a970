// quillmere-tool url <input> [--base <url>]: parses with the shell's URL parser and prints the
// URL's components, or the failure, as one JSON object.
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "tool/command.hpp"
#include "web/url.hpp"

namespace qm::tool {
namespace {

int run_url(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace

extern const Command url_command;
const Command url_command{
    "url",
    "<input> [--base <url>]",
    "Parse a URL (WHATWG URL Standard) and print its components as JSON.",
    run_url,
};

namespace {

int run_url(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  std::optional<std::string_view> input;
  std::optional<std::string_view> base;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "--base") {
      if (i + 1 == args.size()) return usage_error(url_command, err, "--base needs a value");
      if (base) return usage_error(url_command, err, "--base given twice");
      base = args[++i];
    } else if (!options_done && arg.starts_with("--")) {
      return usage_error(url_command, err, "unknown option " + std::string(arg));
    } else if (input) {
      return usage_error(url_command, err, "more than one input");
    } else {
      input = arg;
    }
  }
  if (!input) return usage_error(url_command, err, "missing <input>");

  const auto url = base ? web::parse_url(*input, *base) : web::parse_url(*input);
  nlohmann::ordered_json answer;
  if (!url) {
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
  out << answer.dump() << '\n';
  return exit_ok;
}

}  // namespace
}  // namespace qm::tool
