// quillmere-tool manifest check <file|-> [--current <version>] [--target <key>]: reads a release
// manifest exactly as the update check reads an endpoint's answer and prints the result record
// a page would get (without `rid`: nothing is stored), `null` when it offers no update, or the
// page's error text.
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>

#include "config/constants.hpp"
#include "net/http_error.hpp"
#include "tool/command.hpp"
#include "update/identity.hpp"
#include "update/manifest.hpp"
#include "update/release.hpp"
#include "web/json_record.hpp"

namespace qm::tool {
namespace {

int run_manifest_check(const Arguments& args, std::ostream& out, std::ostream& err);

constexpr std::string_view operands[] = {"<file|->"};
constexpr OptionRule options[] = {{"--current", "<version>"}, {"--target", "<key>"}};

}  // namespace

extern const Command manifest_check_command;
const Command manifest_check_command{
    "manifest check",
    operands,
    options,
    "Read a release manifest as the update check does; print the result record, null, or the "
    "error text.",
    run_manifest_check,
};

namespace {

std::optional<std::string> read_input(std::string_view path) {
  if (path == "-") return std::string(std::istreambuf_iterator<char>(std::cin), {});
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int run_manifest_check(const Arguments& args, std::ostream& out, std::ostream& err) {
  const std::string_view file = args.operands[0];
  const std::string_view current_text = args.value("--current").value_or(config::kVersion);
  std::optional<std::string> target;
  if (auto given = args.value("--target")) target = std::string(*given);
  const auto current = web::parse_semantic_version(current_text);
  if (!current) return usage_error(manifest_check_command, err, "--current: " + current.error());
  const auto text = read_input(file);
  if (!text)
    return fail(manifest_check_command, err, "cannot read " + std::string(file), exit_usage);

  auto document = web::parse_json_document(*text);
  if (!document) {
    // The page gets the HTTP client's text; the parser's reason helps the person at the console.
    out << net::kind_text(net::HttpErrorKind::decode) << '\n';
    return fail(manifest_check_command, err, std::string(file) + ": " + document.error());
  }
  auto manifest = update::read_manifest(std::move(*document));
  if (!manifest) {
    out << manifest.error() << '\n';
    return exit_failure;
  }
  auto found = update::evaluate_release(std::move(*manifest), *current, update::build_identity(),
                                        target, false);
  if (!found) {
    out << found.error() << '\n';
    return exit_failure;
  }
  if (!*found) {
    out << "null\n";
    return exit_ok;
  }
  auto date = update::release_date_text(**found);
  if (!date) {
    out << date.error() << '\n';
    return exit_failure;
  }
  out << update::result_record(std::nullopt, *current, **found, *date).dump(2) << '\n';
  return exit_ok;
}

}  // namespace
}  // namespace qm::tool
