#pragma once
// From a request address to the asset keys that may answer it. Keys are built from path
// components only, so they can name table entries and never files on disk.
#include <array>
#include <string>
#include <string_view>

namespace qm::assets {

// The part of the address after its origin, cut at the first "?" or "#"; "/" for the bare
// origin. "velmar://localhost/a/b?x" -> "/a/b".
std::string_view request_path(std::string_view uri) noexcept;

// The name P that a request path asks for: one trailing "/" dropped, percent-decoded (bytes
// that are not UTF-8 become U+FFFD), then "index.html" when empty, else one leading "/" dropped.
std::string requested_name(std::string_view path);

// "/" + the non-empty components of text (split at "/" and "\"), joined with "/".
std::string asset_key(std::string_view text);

// The keys tried for P, in order: P, P.html, P/index.html, /index.html.
std::array<std::string, 4> candidate_keys(std::string_view name);

}  // namespace qm::assets
