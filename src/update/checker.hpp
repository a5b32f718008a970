#pragma once
// The check itself: the endpoints asked in order with a fresh HTTP client each, failover over
// transport failures, non-2xx answers and manifests that do not read; 204, a body that is not
// JSON, a URL broken by its placeholders and an unusable client end the check at once.
#include <cstddef>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>

#include "net/http_client.hpp"
#include "update/check_options.hpp"
#include "update/identity.hpp"
#include "update/release.hpp"
#include "update/settings.hpp"
#include "web/semver.hpp"

namespace qm::update {

inline constexpr std::string_view kNoEndpoints = "Updater does not have any endpoints set.";
inline constexpr std::string_view kNoValidRelease =
    "Could not fetch a valid release JSON from the remote";
// A real manifest is a few KiB; a larger answer is not read into memory.
inline constexpr std::size_t kMaxManifestBytes = 1024 * 1024;
inline constexpr std::string_view kManifestTooLarge =
    "The release JSON from the remote is larger than 1 MiB";

// What stays the same from check to check.
struct CheckEnvironment {
  UpdateSettings settings;
  web::SemanticVersion current;
  Identity identity;
  std::string extra_ca_file;  // test build: a PEM bundle trusted beside the system store
  net::EnvLookup env = net::process_environment();
  std::stop_token stop;  // ends the requests when the page that asked is gone
};

// The update client's User-Agent product token.
std::string user_agent();

// The HTTP client settings of the update client, shared by check and download.
net::ClientSettings client_settings(const UpdateSettings& settings,
                                    const std::optional<web::Url>& proxy,
                                    std::optional<std::chrono::milliseconds> timeout,
                                    const std::string& extra_ca_file, net::EnvLookup env);

std::expected<std::optional<FoundRelease>, std::string> check_for_update(
    const CheckEnvironment& environment, const CheckRequest& request);

}  // namespace qm::update
