// Rules of the HTTP layer that need no peer: proxy choice from the environment, NO_PROXY,
// header validation, the libcurl code mapping and the texts; and the check's options.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <map>

#include "net/headers.hpp"
#include "net/http_error.hpp"
#include "net/proxy.hpp"
#include "update/check_options.hpp"
#include "update/checker.hpp"

namespace qm::update {
namespace {

// The map's transparent comparator lets find take the string_view directly; the map is moved into
// the lambda, so each lookup owns its variables.
net::EnvLookup fake_env(std::map<std::string, std::string, std::less<>> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(HttpRules, ProxyFromEnvironment) {
  struct Case {
    std::map<std::string, std::string, std::less<>> env;
    std::string target;
    // proxy_from_environment gives no value for a direct connection, and value_or("") turns that
    // into the empty string.
    std::string expected;  // empty: direct
  };
  const Case cases[] = {
      {{}, "https://u.test/", ""},
      // Upper case counts (libcurl alone would skip HTTP_PROXY), and wins over lower case.
      {{{"HTTP_PROXY", "http://p.test:3128"}}, "http://u.test/", "http://p.test:3128/"},
      {{{"http_proxy", "http://p.test:3128"}}, "http://u.test/", "http://p.test:3128/"},
      {{{"HTTP_PROXY", "http://up.test"}, {"http_proxy", "http://low.test"}},
       "http://u.test/",
       "http://up.test/"},
      {{{"HTTPS_PROXY", "http://p.test:3128"}}, "https://u.test/", "http://p.test:3128/"},
      {{{"https_proxy", "socks5h://p.test:1080"}}, "https://u.test/", "socks5h://p.test:1080"},
      // Each scheme has its own variable; ALL_PROXY covers both.
      {{{"HTTP_PROXY", "http://p.test"}}, "https://u.test/", ""},
      {{{"HTTPS_PROXY", "http://p.test"}}, "http://u.test/", ""},
      {{{"ALL_PROXY", "http://all.test"}}, "https://u.test/", "http://all.test/"},
      {{{"all_proxy", "http://all.test"}, {"HTTPS_PROXY", "http://s.test"}},
       "https://u.test/",
       "http://s.test/"},
      // No scheme means http; unusable values are ignored; an empty value is unset.
      {{{"HTTPS_PROXY", "p.test:3128"}}, "https://u.test/", "http://p.test:3128/"},
      {{{"HTTPS_PROXY", "ftp://p.test"}}, "https://u.test/", ""},
      {{{"HTTPS_PROXY", "http://p.test:99999"}}, "https://u.test/", ""},
      {{{"HTTPS_PROXY", ""}, {"https_proxy", "http://low.test"}},
       "https://u.test/",
       "http://low.test/"},
      // NO_PROXY in either case.
      {{{"HTTPS_PROXY", "http://p.test"}, {"NO_PROXY", "u.test"}}, "https://u.test/", ""},
      {{{"HTTPS_PROXY", "http://p.test"}, {"no_proxy", "other.test,.u.test"}},
       "https://a.u.test/",
       ""},
      {{{"HTTPS_PROXY", "http://p.test"}, {"NO_PROXY", "u.test"}},
       "https://nu.test/",
       "http://p.test/"},
  };
  for (const auto& c : cases) {
    auto target = web::parse_url(c.target).value();
    // The failure message names only the first variable of the case, enough to tell the cases
    // apart.
    EXPECT_EQ(net::proxy_from_environment(target, fake_env(c.env)).value_or(""), c.expected)
        << c.target << " with " << (c.env.empty() ? "" : c.env.begin()->first);
  }
}

TEST(HttpRules, NoProxyEntries) {
  struct Case {
    const char* no_proxy;
    const char* target;
    bool bypass;
  };
  // Rules shown by the cases: "*" matches every host; a domain matches itself and its subdomains
  // only at a dot boundary, with or without a leading dot, in any case; comma lists may have
  // spaces; addresses match exactly regardless of port, or by CIDR for IPv4 and IPv6; names are
  // not resolved; an empty list matches nothing.
  const Case cases[] = {
      {"*", "https://any.test/", true},
      {"quillmere.com", "https://quillmere.com/", true},
      {"quillmere.com", "https://www.quillmere.com/", true},
      {".quillmere.com", "https://quillmere.com/", true},
      {"quillmere.com", "https://notquillmere.com/", false},
      {"QUILLMERE.COM", "https://quillmere.com/", true},
      {"a.test, quillmere.com", "https://quillmere.com/", true},
      {"127.0.0.1", "http://127.0.0.1:8080/", true},
      {"127.0.0.1", "http://127.0.0.2/", false},
      {"127.0.0.0/8", "http://127.9.9.9/", true},
      {"10.0.0.0/8", "http://127.0.0.1/", false},
      {"::1", "http://[::1]:8080/", true},
      {"fd00::/8", "http://[fd12::1]/", true},
      {"fd00::/8", "http://[fe80::1]/", false},
      {"127.0.0.1", "http://localhost/", false},
      {"", "https://quillmere.com/", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(net::no_proxy_matches(c.no_proxy, web::parse_url(c.target).value()), c.bypass)
        << c.no_proxy << " / " << c.target;
}

TEST(HttpRules, CurlCodesAndTexts) {
  using K = net::HttpErrorKind;
  struct Case {
    CURLcode code;
    bool head_received;
    K kind;
  };
  // The same code maps differently depending on whether a head has arrived: a timeout before the
  // head is a request error, after it a body error.
  const Case cases[] = {
      {CURLE_COULDNT_CONNECT, false, K::request},
      {CURLE_COULDNT_RESOLVE_HOST, false, K::request},
      {CURLE_COULDNT_RESOLVE_PROXY, false, K::request},
      {CURLE_PEER_FAILED_VERIFICATION, false, K::request},
      {CURLE_SSL_CONNECT_ERROR, false, K::request},
      {CURLE_OPERATION_TIMEDOUT, false, K::request},
      {CURLE_GOT_NOTHING, false, K::request},
      {CURLE_OPERATION_TIMEDOUT, true, K::body},
      {CURLE_PARTIAL_FILE, true, K::body},
      {CURLE_RECV_ERROR, true, K::body},
      {CURLE_BAD_CONTENT_ENCODING, true, K::decode},
      {CURLE_UNSUPPORTED_PROTOCOL, false, K::builder},
      {CURLE_URL_MALFORMAT, false, K::builder},
      {CURLE_TOO_MANY_REDIRECTS, false, K::redirect},
  };
  for (const auto& c : cases)
    EXPECT_EQ(net::classify_curl_failure(c.code, {.head_received = c.head_received}), c.kind)
        << curl_easy_strerror(c.code);

  EXPECT_EQ((net::HttpError{K::request, "https://u.test/", "x"}).message(),
            "error sending request for url (https://u.test/)");
  // An empty URL gives the bare text, with no "for url" part.
  EXPECT_EQ((net::HttpError{K::builder, "", "x"}).message(), "builder error");
  EXPECT_EQ((net::HttpError{K::redirect, "http://u.test/", ""}).message(),
            "error following redirect for url (http://u.test/)");
  EXPECT_EQ((net::HttpError{K::body, "https://u.test/", ""}).message(),
            "request or response body error for url (https://u.test/)");
  EXPECT_EQ((net::HttpError{K::decode, "https://u.test/", ""}).message(),
            "error decoding response body for url (https://u.test/)");
}

TEST(CheckOptions, HeadersTimeoutProxyTargetDowngrades) {
  auto request = read_check_options(bridge::Args("check", nlohmann::json::parse(R"({
      "headers": [["X-Token", "a"], ["accept", "text/plain"], ["x-token", "b"], ["Empty", ""]],
      "timeout": 1500, "proxy": "http://127.0.0.1:3128", "target": "linux-x86_64",
      "allowDowngrades": true})")));
  ASSERT_TRUE(request) << request.error();
  // Names are lower-cased, so the later x-token replaces the first and its value "b" is kept; an
  // empty value is accepted.
  const net::Headers expected{{"x-token", "b"}, {"accept", "text/plain"}, {"empty", ""}};
  EXPECT_EQ(request->headers, expected);
  EXPECT_EQ(request->timeout, std::chrono::milliseconds(1500));
  // The parsed proxy URL gains a trailing "/".
  EXPECT_EQ(request->proxy->href(), "http://127.0.0.1:3128/");
  EXPECT_EQ(request->target, "linux-x86_64");
  EXPECT_TRUE(request->allow_downgrades);

  auto none = read_check_options(bridge::Args("check", nlohmann::json::object()));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->headers.empty());
  // An empty object leaves every option unset.
  EXPECT_FALSE(none->timeout || none->proxy || none->target || none->allow_downgrades);
}

TEST(CheckOptions, RefusedOptions) {
  struct Case {
    const char* args;
    std::string error;
  };
  // Header names and values and the proxy URL are refused with the validator's own text; wrong
  // JSON types and shapes get the "invalid args" form naming the key.
  const Case cases[] = {
      {R"({"headers": [["bad name", "v"]]})", "invalid HTTP header name"},
      {R"({"headers": [["", "v"]]})", "invalid HTTP header name"},
      {R"({"headers": [["x-a", "line\nbreak"]]})", "failed to parse header value"},
      {R"({"headers": [["x-a", "del\u007f"]]})", "failed to parse header value"},
      {R"({"proxy": "127.0.0.1:3128/x y"})", "relative URL without a base"},
      {R"({"proxy": "http://[::1"})", "invalid IPv6 address"},
      {R"({"headers": {"x": "y"}})",
       "invalid args `headers` for command `check`: invalid type: map, expected a sequence"},
      {R"({"headers": [["x"]]})",
       "invalid args `headers` for command `check`: invalid length 1, expected a tuple of size 2"},
      {R"({"timeout": -1})",
       "invalid args `timeout` for command `check`: invalid value: integer `-1`, expected u64"},
      {R"({"timeout": "5s"})",
       "invalid args `timeout` for command `check`: invalid type: string \"5s\", expected u64"},
      {R"({"allowDowngrades": 1})",
       "invalid args `allowDowngrades` for command `check`: invalid type: integer `1`, expected a "
       "boolean"},
      // Types are checked before any value is applied.
      {R"({"headers": [["bad name", "v"]], "target": 5})",
       "invalid args `target` for command `check`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    auto request = read_check_options(bridge::Args("check", nlohmann::json::parse(c.args)));
    ASSERT_FALSE(request) << c.args;
    EXPECT_EQ(request.error(), c.error) << c.args;
  }
  // Header values may carry tabs and bytes from 0x80; names are HTTP tokens.
  EXPECT_TRUE(net::valid_header_value("a\tb é"));
  EXPECT_TRUE(net::valid_header_name("X-Custom_1.2~!#$%&'*+^`|"));
  EXPECT_FALSE(net::valid_header_name("x:y"));
  // A non-ASCII name is refused, as is one containing ':'.
  EXPECT_FALSE(net::valid_header_name("é"));
}

TEST(CheckOptions, NoEndpointsFailsBeforeAnyRequest) {
  CheckEnvironment environment{.current = web::parse_semantic_version("0.1.7").value(),
                               .identity = linux_identity()};
  // A key is set and the options are empty, so the only error reported is that there are no
  // endpoints.
  environment.settings.pubkey = "k";
  auto result = check_for_update(environment, {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Updater does not have any endpoints set.");
}

}  // namespace
}  // namespace qm::update
