#pragma once
// Where a bridge call comes from: the shell's built-in pages (local) or any other page (remote).
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace qm::access {

struct LocalOrigin {
  bool operator==(const LocalOrigin&) const = default;
};

// The calling page's whole address, matched against remote URL patterns.
struct RemoteOrigin {
  std::string url;
  bool operator==(const RemoteOrigin&) const = default;
};

using Origin = std::variant<LocalOrigin, RemoteOrigin>;

// Custom schemes the shell serves its own pages on.
inline constexpr std::string_view kBuiltinSchemes[] = {"velmar"};

// Local when the address has the origin http://velmar.localhost, or http://<scheme>.localhost
// for a registered custom scheme (both on the default port only), or is a page of a registered
// custom scheme at host "localhost" (how the Linux shell serves its built-in pages). Everything
// else, including text that does not parse as a URL, is remote.
Origin classify_origin(std::string_view page_url,
                       std::span<const std::string_view> custom_schemes = kBuiltinSchemes);

}  // namespace qm::access
