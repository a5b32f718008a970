#include "access/origin.hpp"

#include "web/url.hpp"

namespace qm::access {

namespace {

// The built-in origin of the Windows shell: scheme http, this host, the default port.
constexpr std::string_view kBuiltinHttpHost = "velmar.localhost";
constexpr std::string_view kLocalhostSuffix = ".localhost";

bool is_scheme_localhost(std::string_view host, std::string_view scheme) {
  return host.size() == scheme.size() + kLocalhostSuffix.size() && host.starts_with(scheme) &&
         host.ends_with(kLocalhostSuffix);
}

bool is_local(const web::Url& url, std::span<const std::string_view> custom_schemes) {
  const std::string_view host = url.hostname();
  if (url.scheme() == "http") {
    // The origin includes the port: any port but the default one is another origin.
    if (url.port_number()) return false;
    if (host == kBuiltinHttpHost) return true;
    for (std::string_view scheme : custom_schemes) {
      if (is_scheme_localhost(host, scheme)) return true;
    }
    return false;
  }
  for (std::string_view scheme : custom_schemes) {
    if (url.scheme() == scheme && host == "localhost" && !url.port_number()) return true;
  }
  return false;
}

}  // namespace

Origin classify_origin(std::string_view page_url, std::span<const std::string_view> schemes) {
  auto url = web::parse_url(page_url);
  if (url && is_local(*url, schemes)) return LocalOrigin{};
  return RemoteOrigin{std::string(page_url)};
}

}  // namespace qm::access
