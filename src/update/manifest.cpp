/*
 * Parses an update endpoint's JSON into a ReleaseManifest and picks the download for this build.
 * The record reader checks the members and the version, the date and shape rules are applied next,
 * and choose_download then selects an entry from whichever shape was read.
 */
#include "update/manifest.hpp"

#include "update/url_value.hpp"
#include "web/json_record.hpp"

namespace qm::update {

using Json = nlohmann::ordered_json;

// A platform entry's url is read through read_url_value, and its signature is read as text.
web::JsonReadResult read_json_value(const Json& v, PlatformEntry& out) {
  return web::JsonRecord<Json>("PlatformEntry")
      .field_with("url", [&](const Json& u) { return read_url_value(u, out.url); })
      .field("signature", out.signature)
      .read(v);
}

namespace {

web::JsonReadResult read_version(const Json& v, web::SemanticVersion& out) {
  std::string text;
  if (auto r = web::read_json(v, text); !r) return r;
  std::string_view rest(text);
  while (rest.starts_with('v')) rest.remove_prefix(1);
  auto version = web::parse_semantic_version(rest);
  if (!version) return std::unexpected(version.error());
  out = std::move(*version);
  return {};
}

std::string quoted_list(const std::vector<std::string>& keys) {
  std::string out = "[";
  // Example: {"linux-x86_64-deb", "linux-x86_64"} gives ["linux-x86_64-deb", "linux-x86_64"].
  for (std::size_t i = 0; i < keys.size(); ++i) out += (i ? ", \"" : "\"") + keys[i] + "\"";
  return out + "]";
}

}  // namespace

std::expected<ReleaseManifest, std::string> read_manifest(Json document) {
  ReleaseManifest m;
  std::optional<std::string> pub_date;
  std::optional<web::Url> url;
  std::optional<std::string> signature;
  auto read = web::JsonRecord<Json>("UpdateManifest")
                  .field_with("version", [&](const Json& v) { return read_version(v, m.version); })
                  .alias("name")
                  .field("notes", m.notes)
                  .field("pub_date", pub_date)
                  .field("platforms", m.platforms)
                  .field_with("url",
                              [&](const Json& v) -> web::JsonReadResult {
                                // A null url counts as absent, so it only matters in the
                                // dynamic-shape check below.
                                if (v.is_null()) return {};
                                web::Url u;
                                if (auto r = read_url_value(v, u); !r) return r;
                                url = std::move(u);
                                return {};
                              })
                  .or_default()
                  .field("signature", signature)
                  .read(document);
  if (!read) return std::unexpected(read.error());

  // The date is parsed only after the whole record was read, so a member error is reported before
  // a bad date.
  if (pub_date) {
    auto parsed = web::parse_rfc3339(*pub_date);
    if (!parsed) return std::unexpected("invalid value for `pub_date`: " + parsed.error());
    m.pub_date = *parsed;
  }
  // When platforms is present, the top-level url and signature are ignored; when it is absent,
  // both are required and url is checked first.
  if (!m.platforms) {
    if (!url)
      return std::unexpected(std::string("the `url` field was not set on the updater response"));
    if (!signature)
      return std::unexpected(
          std::string("the `signature` field was not set on the updater response"));
    m.download = PlatformEntry{std::move(*url), std::move(*signature)};
  }
  // The document is taken by value so the received JSON can be moved into raw after reading.
  m.raw = std::move(document);
  return m;
}

std::expected<PlatformEntry, std::string> choose_download(
    const ReleaseManifest& manifest, const Identity& identity,
    const std::optional<std::string>& target) {
  // read_manifest sets download whenever platforms is absent, so this dereference holds for the
  // manifests it returns.
  if (!manifest.platforms) return *manifest.download;
  const auto& platforms = *manifest.platforms;
  if (target) {
    if (auto it = platforms.find(*target); it != platforms.end()) return it->second;
    // An explicit target is matched exactly, with no fallback to the candidate keys.
    return std::unexpected("the platform `" + *target +
                           "` was not found in the response `platforms` object");
  }
  const auto keys = candidate_keys(identity);
  for (const auto& key : keys)
    if (auto it = platforms.find(key); it != platforms.end()) return it->second;
  // The message lists every key tried, in the order tried.
  return std::unexpected("None of the fallback platforms `" + quoted_list(keys) +
                         "` were found in the response `platforms` object");
}

}  // namespace qm::update
