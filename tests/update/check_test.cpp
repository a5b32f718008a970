// The check against real endpoints on loopback: 204, both manifest shapes, failover and which
// error wins, non-2xx answers, redirects, certificates, proxies and placeholders.
#include <gtest/gtest.h>

#include "support/loopback.hpp"
#include "update/checker.hpp"

namespace qm::update {
namespace {

using nlohmann::json;
using test::ForwardProxy;
using test::LoopbackServer;

// Dynamic shape: version, url and signature sit at the top level.
const std::string kDynamic =
    R"({"version": "0.1.8", "url": "https://dl.test/dynamic", "signature": "sd"})";
// Static shape: a platforms map keyed by platform. Only the deb and nsis keys exist, so the Linux
// identity picks linux-x86_64-deb and the Windows identity picks windows-x86_64-nsis.
const std::string kStatic =
    R"({"version": "0.1.9", "pub_date": "2024-05-01T08:00:00Z", "platforms": {
    "linux-x86_64-deb": {"url": "https://dl.test/deb", "signature": "sdeb"},
    "windows-x86_64-nsis": {"url": "https://dl.test/nsis", "signature": "snsis"}}})";

CheckEnvironment environment(const std::vector<std::string>& endpoints,
                             Identity identity = linux_identity()) {
  // The current version is 0.1.7, and the extra CA file lets the client accept the loopback
  // servers' certificates. env answers nothing, so proxy variables from the real environment
  // cannot reach the check.
  CheckEnvironment e{.current = web::parse_semantic_version("0.1.7").value(),
                     .identity = std::move(identity),
                     .extra_ca_file = test::test_certificates().ca_file(),
                     .env = [](std::string_view) { return std::optional<std::string>{}; }};
  e.settings.pubkey = "k";
  // Each endpoint string must parse, since .value() is taken; their order is kept and decides the
  // failover.
  for (const auto& url : endpoints) e.settings.endpoints.push_back(web::parse_url(url).value());
  return e;
}

// "null", "error: <text>" or "<version> <download url> <signature>".
std::string check(const CheckEnvironment& e, const CheckRequest& request = {}) {
  // The result has three layers: an error string, an empty value meaning no update, or the
  // manifest with the download chosen for the identity.
  auto result = check_for_update(e, request);
  if (!result) return "error: " + result.error();
  if (!*result) return "null";
  return (*result)->manifest.version.to_string() + " " +
         std::string((*result)->download.url.href()) + " " + (*result)->download.signature;
}

std::string refused_url() {
  // A port nothing listens on, so the connection is refused before any server sees a request.
  return "https://127.0.0.1:" + std::to_string(test::closed_port()) + "/latest.json";
}

TEST(Check, AnswersOfOneEndpoint) {
  // A 204 or a version equal to 0.1.7 means no update. The 302 is followed and a 201 counts as
  // success, but a 500 is an error even with a valid body. A body of 1024*1024+1 bytes is one byte
  // past 1 MiB and is refused with or without chunking, while a 2 MiB 500 reports the status
  // error, not the size.
  LoopbackServer server(
      json{{"/none", {{"status", 204}}},
           {"/dynamic", {{"body", kDynamic}}},
           {"/static", {{"body", kStatic}, {"headers", {{"Content-Type", "application/json"}}}}},
           {"/same",
            {{"body", R"({"version": "0.1.7", "url": "https://dl.test/a", "signature": "s"})"}}},
           {"/moved", {{"status", 302}, {"headers", {{"Location", "/static"}}}}},
           {"/created", {{"status", 201}, {"body", kDynamic}}},
           {"/error", {{"status", 500}, {"body", kDynamic}}},
           // Past 1 MiB, announced or not.
           {"/huge", {{"body", " "}, {"repeat", 1024 * 1024 + 1}}},
           {"/huge-chunked", {{"body", " "}, {"repeat", 1024 * 1024 + 1}, {"chunked", true}}},
           {"/error-huge", {{"status", 500}, {"body", " "}, {"repeat", 2 * 1024 * 1024}}}},
      "server");
  struct Case {
    std::string path;
    Identity identity;
    std::string expected;
  };
  const Case cases[] = {
      {"/none", linux_identity(), "null"},
      {"/dynamic", linux_identity(), "0.1.8 https://dl.test/dynamic sd"},
      {"/static", linux_identity(), "0.1.9 https://dl.test/deb sdeb"},
      {"/static", windows_identity(), "0.1.9 https://dl.test/nsis snsis"},
      {"/same", linux_identity(), "null"},
      {"/moved", linux_identity(), "0.1.9 https://dl.test/deb sdeb"},
      {"/created", linux_identity(), "0.1.8 https://dl.test/dynamic sd"},
      {"/error", linux_identity(), "error: Could not fetch a valid release JSON from the remote"},
      {"/huge", linux_identity(), "error: The release JSON from the remote is larger than 1 MiB"},
      {"/huge-chunked", linux_identity(),
       "error: The release JSON from the remote is larger than 1 MiB"},
      {"/error-huge", linux_identity(),
       "error: Could not fetch a valid release JSON from the remote"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(check(environment({server.url(c.path)}, c.identity)), c.expected) << c.path;
}

TEST(Check, FailoverAndWhichErrorWins) {
  LoopbackServer server(json{{"/none", {{"status", 204}}},
                             {"/good", {{"body", kDynamic}}},
                             {"/missing", {{"status", 404}}},
                             {"/bad", {{"body", R"({"version": "0.1.8"})"}}},
                             {"/html",
                              {{"body", "<!doctype html><title>Maintenance</title>"},
                               {"headers", {{"Content-Type", "text/html"}}}}},
                             {"/short", {{"body", "{\"version\""}, {"short", true}}}},
                        "server");
  const std::string refused = refused_url();
  const std::string sending = "error: error sending request for url (" + refused + ")";
  const std::string no_url = "error: the `url` field was not set on the updater response";
  struct Case {
    std::vector<std::string> endpoints;
    std::string expected;
    std::vector<std::string> asked;  // paths the server saw, in order
  };
  // Any endpoint with a valid manifest wins. Among failures, whatever their order, a refused
  // connection outranks a manifest without url, which outranks a non-2xx status. A refused
  // endpoint never reaches the server, so it is absent from asked.
  const Case cases[] = {
      {{refused, server.url("/missing")}, sending, {"/missing"}},
      {{server.url("/missing"), refused}, sending, {"/missing"}},
      {{refused, server.url("/good")}, "0.1.8 https://dl.test/dynamic sd", {"/good"}},
      {{server.url("/missing"), server.url("/good")},
       "0.1.8 https://dl.test/dynamic sd",
       {"/missing", "/good"}},
      {{server.url("/missing"), server.url("/missing")},
       "error: Could not fetch a valid release JSON from the remote",
       {"/missing", "/missing"}},
      {{server.url("/bad"), server.url("/missing")}, no_url, {"/bad", "/missing"}},
      {{server.url("/bad"), refused}, sending, {"/bad"}},
      {{refused, server.url("/bad")}, no_url, {"/bad"}},
      {{server.url("/bad"), server.url("/good")},
       "0.1.8 https://dl.test/dynamic sd",
       {"/bad", "/good"}},
      // These end the check at once; later endpoints are not asked.
      {{server.url("/none"), server.url("/good")}, "null", {"/none"}},
      {{server.url("/html"), server.url("/good")},
       "error: error decoding response body for url (" + server.url("/html") + ")",
       {"/html"}},
      {{server.url("/short"), server.url("/good")},
       "error: request or response body error for url (" + server.url("/short") + ")",
       {"/short"}},
  };
  // requests() accumulates over the whole test, so seen marks where the previous case stopped and
  // only newer requests are compared.
  std::size_t seen = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(check(environment(c.endpoints)), c.expected) << c.endpoints[0];
    const auto requests = server.requests();
    std::vector<std::string> asked;
    for (std::size_t i = seen; i < requests.size(); ++i) asked.push_back(requests[i]["target"]);
    seen = requests.size();
    EXPECT_EQ(asked, c.asked) << c.endpoints[0];
  }
}

TEST(Check, CertificatesAndTransportSettings) {
  LoopbackServer wrong_host(json{{"/latest.json", {{"body", kDynamic}}}}, "wronghost");
  LoopbackServer slow(json{{"/latest.json", {{"body", kDynamic}, {"delay", 2}}}}, "server");
  // The wronghost server's certificate does not match the requested host, so sending fails;
  // dangerous_accept_invalid_hostnames lets the same request succeed with the same CA.
  auto e = environment({wrong_host.url("/latest.json")});
  EXPECT_EQ(check(e),
            "error: error sending request for url (" + wrong_host.url("/latest.json") + ")");
  e.settings.dangerous_accept_invalid_hostnames = true;
  EXPECT_EQ(check(e), "0.1.8 https://dl.test/dynamic sd");

  // The delayed answer does not arrive within the 300 ms timeout, which is reported as the same
  // sending error.
  EXPECT_EQ(
      check(environment({slow.url("/latest.json")}), {.timeout = std::chrono::milliseconds(300)}),
      "error: error sending request for url (" + slow.url("/latest.json") + ")");
}

TEST(Check, ProxyFromOptionAndEnvironment) {
  ForwardProxy proxy;
  LoopbackServer server(json{{"/latest.json", {{"body", kDynamic}}}}, "server");
  const std::string connect = "CONNECT 127.0.0.1:" + std::to_string(server.port());
  // Counts the CONNECT lines for the server's port in the proxy's log; the log accumulates, so the
  // expected count rises from 1 to 2.
  auto count = [&] {
    std::size_t n = 0;
    const std::string log = proxy.log();
    for (auto at = log.find(connect); at != std::string::npos; at = log.find(connect, at + 1)) ++n;
    return n;
  };

  auto e = environment({server.url("/latest.json")});
  EXPECT_EQ(check(e, {.proxy = web::parse_url(proxy.url()).value()}),
            "0.1.8 https://dl.test/dynamic sd");
  EXPECT_EQ(count(), 1u);

  // Only HTTPS_PROXY is answered, and the request names no proxy, so the tunnel through the proxy
  // comes from the environment.
  e.env = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "HTTPS_PROXY") return proxy.url();
    return std::nullopt;
  };
  EXPECT_EQ(check(e), "0.1.8 https://dl.test/dynamic sd");
  EXPECT_EQ(count(), 2u);

  // A proxy the client cannot use ends the check before any endpoint is asked.
  auto two = environment({refused_url(), server.url("/latest.json")});
  // The ftp proxy gives "builder error". The first endpoint is refused, so a sending error here
  // would mean an endpoint had been tried.
  EXPECT_EQ(check(two, {.proxy = web::parse_url("ftp://127.0.0.1:21").value()}),
            "error: builder error");
}

TEST(Check, PlaceholdersHeadersAndUserAgent) {
  LoopbackServer server(json{{"/u/linux/x86_64", {{"status", 204}}},
                             {"/u/windows/x86_64", {{"status", 204}}},
                             {"/u/linux-x86_64/x86_64", {{"status", 204}}}},
                        "server");
  // For the Linux identity the placeholders become linux, x86_64, 0.1.7 and deb, and for Windows
  // they become windows and nsis. A request target replaces only {{target}}, so bundle_type stays
  // deb. The server matches on the path and ignores the query.
  const std::string endpoint =
      server.url("/u/{{target}}/{{arch}}?v={{current_version}}&k={{bundle_type}}");
  EXPECT_EQ(check(environment({endpoint})), "null");
  EXPECT_EQ(check(environment({endpoint}, windows_identity()),
                  {.headers = {{"accept", "text/plain"}, {"x-token", "t"}}}),
            "null");
  EXPECT_EQ(check(environment({endpoint}), {.target = "linux-x86_64"}), "null");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["target"], "/u/linux/x86_64?v=0.1.7&k=deb");
  EXPECT_EQ(requests[1]["target"], "/u/windows/x86_64?v=0.1.7&k=nsis");
  EXPECT_EQ(requests[2]["target"], "/u/linux-x86_64/x86_64?v=0.1.7&k=deb");
  // Without request headers, accept is application/json; a given accept replaces it, and other
  // headers are sent as given. The user agent carries the current version.
  EXPECT_EQ(requests[0]["headers"]["accept"], "application/json");
  EXPECT_EQ(requests[1]["headers"]["accept"], "text/plain");
  EXPECT_EQ(requests[1]["headers"]["x-token"], "t");
  EXPECT_EQ(requests[0]["headers"]["user-agent"], user_agent());
  EXPECT_EQ(user_agent(), "quillmere-updater/0.1.7");
}

}  // namespace
}  // namespace qm::update
