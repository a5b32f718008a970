/*
 * Chooses a request's proxy from environment variables and tests hosts against a NO_PROXY list.
 * proxy_from_environment picks the variable for the target's scheme, falls back to ALL_PROXY, lets
 * NO_PROXY cancel the choice, and only then parses the value. no_proxy_matches splits the list and
 * hands each entry to entry_matches, which handles the wildcard, address prefixes, literal
 * addresses and domain suffixes in that order. All variable reads go through an EnvLookup, so a
 * caller can supply its own environment.
 */
#include "net/proxy.hpp"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>

#include "web/ascii.hpp"

namespace qm::net {

namespace {

std::optional<std::string> lookup_either(const EnvLookup& env, std::string_view upper) {
  // The upper-case name is tried first, and an empty value counts as unset, so HTTPS_PROXY="" with
  // https_proxy="p:8080" yields "p:8080".
  for (const std::string& name : {std::string(upper), web::ascii_lowercase(upper)}) {
    auto v = env(name);
    if (v && !v->empty()) return v;
  }
  return std::nullopt;
}

// An address as bytes (4 or 16 of them) for prefix matching.
struct IpBytes {
  std::array<unsigned char, 16> bytes{};
  int length = 0;
};

// Brackets are stripped so that an IPv6 host written as in a URL, "[::1]", still parses; the copy
// gives inet_pton the NUL-terminated text it needs.
std::optional<IpBytes> parse_ip(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
    text = text.substr(1, text.size() - 2);
  const std::string s(text);
  IpBytes ip;
  if (inet_pton(AF_INET, s.c_str(), ip.bytes.data()) == 1) {
    ip.length = 4;
    return ip;
  }
  if (inet_pton(AF_INET6, s.c_str(), ip.bytes.data()) == 1) {
    ip.length = 16;
    return ip;
  }
  return std::nullopt;
}

bool in_prefix(const IpBytes& address, const IpBytes& network, int bits) {
  if (address.length != network.length || bits < 0 || bits > address.length * 8) return false;
  for (int i = 0; i < bits; ++i) {
    const int mask = 0x80 >> (i % 8);
    if ((address.bytes[i / 8] & mask) != (network.bytes[i / 8] & mask)) return false;
  }
  return true;
}

bool entry_matches(std::string_view entry, std::string_view host) {
  if (entry == "*") return true;
  // An entry with a slash is only ever a prefix. A bad address or a prefix length that is not
  // wholly decimal means no match.
  if (auto slash = entry.find('/'); slash != std::string_view::npos) {
    auto network = parse_ip(entry.substr(0, slash));
    auto address = parse_ip(host);
    int bits = -1;
    auto bits_text = entry.substr(slash + 1);
    auto [end, ec] = std::from_chars(bits_text.data(), bits_text.data() + bits_text.size(), bits);
    if (!network || !address || ec != std::errc() || end != bits_text.data() + bits_text.size())
      return false;
    return in_prefix(*address, *network, bits);
  }
  auto entry_ip = parse_ip(entry);
  auto host_ip = parse_ip(host);
  // When either side is an address they are compared as bytes only, so "::1" equals
  // "0:0:0:0:0:0:0:1", and an address entry never suffix-matches a name.
  if (entry_ip || host_ip) {
    return entry_ip && host_ip && entry_ip->length == host_ip->length &&
           entry_ip->bytes == host_ip->bytes;
  }
  if (entry.starts_with('.')) entry.remove_prefix(1);
  if (entry.empty()) return false;
  if (host == entry) return true;
  // The suffix must start at a dot: "example.com" matches "a.example.com" but not
  // "badexample.com".
  return host.size() > entry.size() && host.ends_with(entry) &&
         host[host.size() - entry.size() - 1] == '.';
}

}  // namespace

EnvLookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

bool supported_proxy_scheme(std::string_view scheme) noexcept {
  for (std::string_view s : {"http", "https", "socks4", "socks4a", "socks5", "socks5h"})
    if (scheme == s) return true;
  return false;
}

bool no_proxy_matches(std::string_view no_proxy, const web::Url& target) {
  const std::string list = web::ascii_lowercase(no_proxy);
  const std::string_view host = target.hostname();
  std::size_t at = 0;
  while (at < list.size()) {
    // A comma, space or tab ends an entry; runs of separators give empty entries, which are
    // skipped.
    const std::size_t end = list.find_first_of(", \t", at);
    std::string_view entry =
        std::string_view(list).substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? list.size() : end + 1;
    if (!entry.empty() && entry_matches(entry, host)) return true;
  }
  return false;
}

std::optional<std::string> proxy_from_environment(const web::Url& target, const EnvLookup& env) {
  std::optional<std::string> value;
  // Any scheme other than http or https goes straight to ALL_PROXY.
  if (target.scheme() == "https") value = lookup_either(env, "HTTPS_PROXY");
  if (target.scheme() == "http") value = lookup_either(env, "HTTP_PROXY");
  if (!value) value = lookup_either(env, "ALL_PROXY");
  if (!value) return std::nullopt;
  if (auto no_proxy = lookup_either(env, "NO_PROXY");
      no_proxy && no_proxy_matches(*no_proxy, target))
    return std::nullopt;
  std::string text = *value;
  if (text.find("://") == std::string::npos) text = "http://" + text;
  auto proxy = web::parse_url(text);
  // A value that fails here means a direct connection, just as an unset variable does.
  if (!proxy || !proxy->has_host() || !supported_proxy_scheme(proxy->scheme())) return std::nullopt;
  return std::string(proxy->href());
}

}  // namespace qm::net
