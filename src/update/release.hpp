#pragma once
// From a read manifest to the answer of a check: the download entry (chosen before the version
// decision, so a manifest without a fitting entry fails even when it offers no update), the
// version decision, and the result record pages get.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "update/identity.hpp"
#include "update/manifest.hpp"
#include "web/semver.hpp"

namespace qm::update {

struct FoundRelease {
  ReleaseManifest manifest;
  PlatformEntry download;
};

// Newer rule by default; with allow_downgrades any difference, build metadata included.
bool is_update(const web::SemanticVersion& current, const web::SemanticVersion& release,
               bool allow_downgrades);

// Empty optional: the manifest is fine but offers no update.
std::expected<std::optional<FoundRelease>, std::string> evaluate_release(
    ReleaseManifest manifest, const web::SemanticVersion& current, const Identity& identity,
    const std::optional<std::string>& target, bool allow_downgrades);

// `pub_date` written back in RFC 3339 (empty when the manifest has none), or
// "Failed to format date".
std::expected<std::optional<std::string>, std::string> release_date_text(
    const FoundRelease& release);

// {rid, currentVersion, version, date, body, rawJson} in that order; without `rid` when nothing
// was stored (quillmere-tool).
nlohmann::ordered_json result_record(std::optional<std::uint32_t> rid,
                                     const web::SemanticVersion& current,
                                     const FoundRelease& release,
                                     const std::optional<std::string>& date);

}  // namespace qm::update
