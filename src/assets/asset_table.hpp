#pragma once
// The built-in files, compiled into the program as Brotli streams (see embed/ and the
// generated embedded_assets.cpp). Nothing here is read from disk.
#include <cstddef>
#include <span>
#include <string_view>

namespace qm::assets {

struct AssetEntry {
  std::string_view key;     // "/" + path inside the front-end folder, "/" separators
  std::string_view brotli;  // RFC 7932 stream of the file's bytes
  std::size_t size;         // decoded size
};

// Source expressions for the inline scripts of one HTML page.
struct PageHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

struct AssetTable {
  std::span<const AssetEntry> files;  // sorted by key
  std::span<const std::string_view> script_hashes;
  std::span<const PageHashes> page_hashes;

  const AssetEntry* find(std::string_view key) const noexcept;
};

}  // namespace qm::assets
