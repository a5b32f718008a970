// quillmere-tool manifest make: writes a static release manifest for the update endpoint from a
// version, notes, an optional date and one or more platform entries whose signature is read
// from a minisign signature file.
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "tool/key_files.hpp"
#include "tool/manifest_make.hpp"
#include "web/base64.hpp"
#include "web/rfc3339.hpp"
#include "web/semver.hpp"
#include "web/url.hpp"
#include "web/url_failure.hpp"

namespace qm::tool {

namespace {

struct Platform {
  std::string key;
  std::string url;
  std::string signature_file;
};

// <key>=<url>,<signature file>; the url may hold '=' but not ','.
std::optional<Platform> read_platform(std::string_view text) {
  const auto equals = text.find('=');
  const auto comma = text.rfind(',');
  if (equals == std::string_view::npos || comma == std::string_view::npos || comma < equals ||
      equals == 0)
    return std::nullopt;
  return Platform{std::string(text.substr(0, equals)),
                  std::string(text.substr(equals + 1, comma - equals - 1)),
                  std::string(text.substr(comma + 1))};
}

}  // namespace

int run_manifest_make(const Command& command, std::span<const std::string_view> args,
                      std::ostream& out, std::ostream& err) {
  std::optional<std::string> version, notes, date;
  std::vector<Platform> platforms;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i + 1 >= args.size())
      return usage_error(command, err, "missing value after " + std::string(args[i]));
    const std::string_view value = args[i + 1];
    if (args[i] == "--version") {
      version = std::string(value);
    } else if (args[i] == "--notes") {
      notes = std::string(value);
    } else if (args[i] == "--date") {
      date = std::string(value);
    } else if (args[i] == "--platform") {
      auto platform = read_platform(value);
      if (!platform)
        return usage_error(command, err, "--platform expects <key>=<url>,<signature file>");
      platforms.push_back(std::move(*platform));
    } else {
      return usage_error(command, err, "unexpected argument " + std::string(args[i]));
    }
    ++i;
  }
  if (!version || !notes || platforms.empty())
    return usage_error(command, err, "--version, --notes and --platform are required");

  // Refuse what the update check would refuse, so a bad manifest never reaches a server.
  std::string_view bare = *version;
  while (bare.starts_with('v')) bare.remove_prefix(1);
  if (auto parsed = web::parse_semantic_version(bare); !parsed)
    return usage_error(command, err, "--version: " + parsed.error());
  if (date) {
    if (auto parsed = web::parse_rfc3339(*date); !parsed)
      return usage_error(command, err, "--date: " + parsed.error());
  }

  nlohmann::ordered_json manifest;
  manifest["version"] = *version;
  manifest["notes"] = *notes;
  if (date) manifest["pub_date"] = *date;
  manifest["platforms"] = nlohmann::ordered_json::object();
  for (const Platform& p : platforms) {
    if (auto url = web::parse_url(p.url); !url)
      return usage_error(
          command, err, "--platform " + p.key + ": " + std::string(web::failure_text(url.error())));
    auto signature = read_file(p.signature_file);
    if (!signature) {
      err << "quillmere-tool manifest: cannot read " << p.signature_file << '\n';
      return exit_usage;
    }
    manifest["platforms"][p.key] = {{"url", p.url}, {"signature", web::encode_base64(*signature)}};
  }
  out << manifest.dump(2) << '\n';
  return exit_ok;
}

}  // namespace qm::tool
