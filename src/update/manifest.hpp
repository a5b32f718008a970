#pragma once
// The release manifest an endpoint answers with, in its static shape (`platforms`) or its
// dynamic shape (top-level `url` and `signature`), and the download entry chosen from it.
#include <expected>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "update/identity.hpp"
#include "web/rfc3339.hpp"
#include "web/semver.hpp"
#include "web/url.hpp"

namespace qm::update {

struct PlatformEntry {
  web::Url url;
  std::string signature;
};

struct ReleaseManifest {
  web::SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<web::OffsetDateTime> pub_date;
  std::optional<std::map<std::string, PlatformEntry>> platforms;  // static shape
  std::optional<PlatformEntry> download;                          // dynamic shape
  nlohmann::ordered_json raw;                                     // as received
};

// Reads the member types and the version, then `pub_date`, then decides the shape; the first
// problem found is the one reported.
std::expected<ReleaseManifest, std::string> read_manifest(nlohmann::ordered_json document);

// The download for this executable: the dynamic entry; the entry under exactly `target` when one
// is given; else the first of the identity's candidate keys present.
std::expected<PlatformEntry, std::string> choose_download(const ReleaseManifest& manifest,
                                                          const Identity& identity,
                                                          const std::optional<std::string>& target);

}  // namespace qm::update
