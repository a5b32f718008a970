/*
 * Turns a read release manifest into the answer of an update check. evaluate_release first picks
 * the download entry for the identity and target, returning its error before any version is
 * compared. It then applies is_update and wraps manifest and entry together in a FoundRelease.
 * release_date_text and result_record turn that FoundRelease into the text and the JSON record a
 * page receives.
 */
#include "update/release.hpp"

namespace qm::update {

bool is_update(const web::SemanticVersion& current, const web::SemanticVersion& release,
               bool allow_downgrades) {
  // With allow_downgrades, any inequality counts: current 1.2.0 against release 1.1.0 is an
  // update. Without it, only a strictly greater release is.
  return allow_downgrades ? release != current : release > current;
}

std::expected<std::optional<FoundRelease>, std::string> evaluate_release(
    ReleaseManifest manifest, const web::SemanticVersion& current, const Identity& identity,
    const std::optional<std::string>& target, bool allow_downgrades) {
  auto download = choose_download(manifest, identity, target);
  if (!download) return std::unexpected(download.error());
  // An empty optional means success with no update, which is not the same as the error path above.
  if (!is_update(current, manifest.version, allow_downgrades)) return std::optional<FoundRelease>{};
  return std::optional<FoundRelease>(FoundRelease{std::move(manifest), std::move(*download)});
}

std::expected<std::optional<std::string>, std::string> release_date_text(
    const FoundRelease& release) {
  // A manifest without pub_date gives an empty optional, not an error.
  if (!release.manifest.pub_date) return std::optional<std::string>{};
  auto text = web::format_rfc3339(*release.manifest.pub_date);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

nlohmann::ordered_json result_record(std::optional<std::uint32_t> rid,
                                     const web::SemanticVersion& current,
                                     const FoundRelease& release,
                                     const std::optional<std::string>& date) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if (rid) out["rid"] = *rid;
  out["currentVersion"] = current.to_string();
  out["version"] = release.manifest.version.to_string();
  // Absent date and notes become JSON null. The date and body keys are still written, so only rid
  // can be missing from the record.
  out["date"] = date ? nlohmann::ordered_json(*date) : nlohmann::ordered_json();
  out["body"] = release.manifest.notes ? nlohmann::ordered_json(*release.manifest.notes)
                                       : nlohmann::ordered_json();
  out["rawJson"] = release.manifest.raw;
  return out;
}

}  // namespace qm::update
