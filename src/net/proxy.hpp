#pragma once
// Which proxy a request goes through. An explicit proxy wins; otherwise the environment's
// HTTP_PROXY/HTTPS_PROXY/ALL_PROXY and NO_PROXY (upper or lower case, upper case first) decide.
// libcurl alone would ignore an upper-case HTTP_PROXY, so the choice is made here and libcurl
// is always told the answer.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "web/url.hpp"

namespace qm::net {

// Reads one environment variable; empty optional when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
EnvLookup process_environment();

// Proxy schemes libcurl is given: http, https, socks4, socks4a, socks5, socks5h.
bool supported_proxy_scheme(std::string_view scheme) noexcept;

// The proxy URL the environment names for `target`, or empty for a direct connection. A value
// without a scheme is taken as http://; a value that does not parse or names an unsupported
// scheme is ignored.
std::optional<std::string> proxy_from_environment(const web::Url& target, const EnvLookup& env);

// NO_PROXY: comma- or space-separated entries; "*" matches every host, an entry matches its
// domain and every subdomain (a leading dot is optional), an IP address matches itself and an
// address/prefix matches its range.
bool no_proxy_matches(std::string_view no_proxy, const web::Url& target);

}  // namespace qm::net
