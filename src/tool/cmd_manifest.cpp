// quillmere-tool manifest check <file> [--current <version>] [--target <key>]: reads a release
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
#include "tool/manifest_make.hpp"
#include "update/identity.hpp"
#include "update/manifest.hpp"
#include "update/release.hpp"
#include "web/json_record.hpp"

namespace qm::tool {
namespace {

int run_manifest(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace

extern const Command manifest_command;
const Command manifest_command{
    "manifest",
    "check <file|-> [--current <version>] [--target <key>] | make --version <v> --notes <text> "
    "[--date <rfc3339>] --platform <key>=<url>,<signature file> ...",
    "Read a release manifest as the update check does (print the result record, null, or the "
    "error text), or write one.",
    run_manifest,
};

namespace {

std::optional<std::string> read_input(std::string_view path) {
  if (path == "-") return std::string(std::istreambuf_iterator<char>(std::cin), {});
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int run_manifest(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  if (!args.empty() && args[0] == "make")
    return run_manifest_make(manifest_command, args.subspan(1), out, err);
  if (args.empty() || args[0] != "check")
    return usage_error(manifest_command, err, "the subcommands are check and make");
  std::optional<std::string_view> file;
  std::string_view current_text = config::kVersion;
  std::optional<std::string> target;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    if (args[i] == "--current" && has_value) {
      current_text = args[++i];
    } else if (args[i] == "--target" && has_value) {
      target = std::string(args[++i]);
    } else if (!file && !args[i].starts_with("--")) {
      file = args[i];
    } else {
      return usage_error(manifest_command, err, "unexpected argument " + std::string(args[i]));
    }
  }
  if (!file) return usage_error(manifest_command, err, "expected a manifest file");
  const auto current = web::parse_semantic_version(current_text);
  if (!current) return usage_error(manifest_command, err, "--current: " + current.error());
  const auto text = read_input(*file);
  if (!text) {
    err << "quillmere-tool manifest: cannot read " << *file << '\n';
    return exit_usage;
  }

  auto document = web::parse_json_document(*text);
  if (!document) {
    // The page gets the HTTP client's text; the parser's reason helps the person at the console.
    out << net::kind_text(net::HttpErrorKind::decode) << '\n';
    err << document.error() << '\n';
    return exit_failure;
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
