#pragma once
// Decodes one embedded entry into a fresh buffer; the table keeps no decoded copy.
#include <expected>
#include <string>

#include "assets/asset_table.hpp"

namespace qm::assets {

// Fails with a description when the stream is corrupt or does not decode to entry.size bytes.
std::expected<std::string, std::string> decode_entry(const AssetEntry& entry);

}  // namespace qm::assets
