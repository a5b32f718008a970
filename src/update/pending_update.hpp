#pragma once
// What a successful check keeps in the calling page's resource table for the download and the
// installation, which work on copies and never change it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/resource_table.hpp"
#include "net/headers.hpp"
#include "update/settings.hpp"
#include "web/rfc3339.hpp"
#include "web/url.hpp"

namespace qm::update {

struct PendingUpdate : bridge::Resource {
  UpdateSettings settings;
  std::string current_version;
  std::string version;  // normalised
  std::optional<web::OffsetDateTime> date;
  std::optional<std::string> body;
  web::Url download_url;
  std::string signature;
  nlohmann::ordered_json raw_json;
  net::Headers headers;  // the check's, without the default Accept
  std::optional<web::Url> proxy;
  std::optional<std::chrono::milliseconds> timeout;  // none after a check
  std::string product_name;
};

// The PendingUpdate under rid in a page's table, or "The resource id N is invalid.".
inline std::expected<std::shared_ptr<PendingUpdate>, std::string> find_pending_update(
    const bridge::ResourceTable& table, std::uint32_t rid) {
  return table.get<PendingUpdate>(rid);
}

}  // namespace qm::update
