// The HTTP layer against real peers on loopback: streaming, redirects, certificates, timeouts
// and proxies (tinyproxy), with the texts each failure becomes.
#include <gtest/gtest.h>

#include "net/http_client.hpp"

#include <thread>
#include "support/loopback.hpp"

namespace qm::net {
namespace {

using nlohmann::json;
using test::ForwardProxy;
using test::LoopbackServer;
using test::test_certificates;

// Returns a lookup that answers nothing for every variable name.
EnvLookup no_env() {
  return [](std::string_view) { return std::optional<std::string>{}; };
}

// The process environment is read only where a test asks for it, so a developer's own proxy
// variables cannot change the other answers.
ClientSettings settings(ClientSettings s = {}, bool process_env = false) {
  // Only fields the caller left empty are filled in, so settings({.timeout = ...}) keeps its
  // timeout and still gets the user agent and the test authority.
  if (s.user_agent.empty()) s.user_agent = "qm-test/1";
  if (!process_env) s.env = no_env();
  if (s.extra_ca_file.empty()) s.extra_ca_file = test_certificates().ca_file();
  return s;
}

struct Fetched {
  int status = 0;
  ResponseHead head;
  std::string body;
  // Counts on_data calls, so a body handed over in several pieces shows more than one.
  std::size_t chunks = 0;
  std::string error;  // the page's text, empty on success
};

// Returns the error text from the client's construction, with status 0, or from the request, or
// the final status with head and body.
Fetched fetch(const ClientSettings& s, const std::string& url, const Headers& headers = {}) {
  Fetched f;
  auto client = HttpClient::make(s);
  // A client that cannot be built, such as one with a missing CA file or an unusable proxy, fails
  // here, and its text has no URL.
  if (!client) {
    f.error = client.error().message();
    return f;
  }
  BodySink sink{.on_head =
                    [&](const ResponseHead& h) {
                      f.head = h;
                      return true;
                    },
                .on_data =
                    [&](std::string_view chunk) {
                      f.body.append(chunk);
                      ++f.chunks;
                      return true;
                    }};
  auto response = client->get(web::parse_url(url).value(), headers, sink);
  if (!response) {
    f.error = response.error().message();
  } else {
    f.status = response->head.status;
  }
  return f;
}

// Compares names exactly; the tests look up lower-case names, so they rely on the head holding
// them in lower case.
std::string header(const ResponseHead& head, const std::string& name) {
  for (const auto& [n, v] : head.headers)
    if (n == name) return v;
  return "";
}

TEST(HttpClient, StreamsBodyAndSendsHeaders) {
  // 300 KiB, large enough that the body arrives in more than one chunk.
  const std::string big(300 * 1024, 'q');
  LoopbackServer server(
      json{{"/big",
            {{"body", "q"}, {"repeat", big.size()}, {"headers", {{"X-Served-By", "fixture"}}}}},
           {"/empty", {{"status", 204}}}},
      "server");
  // An empty value must still be sent as a header, as the check on x-empty below requires.
  auto f = fetch(settings(), server.url("/big"), {{"x-token", "t"}, {"x-empty", ""}});
  ASSERT_EQ(f.error, "");
  EXPECT_EQ(f.status, 200);
  EXPECT_EQ(f.body, big);
  EXPECT_GT(f.chunks, 1u);  // streamed, not handed over whole
  EXPECT_EQ(f.head.content_length, big.size());
  EXPECT_EQ(header(f.head, "x-served-by"), "fixture");
  // Without a redirect, the head's URL is the one requested.
  EXPECT_EQ(f.head.url, server.url("/big"));

  auto empty = fetch(settings(), server.url("/empty"));
  EXPECT_EQ(empty.status, 204);
  EXPECT_EQ(empty.head.status, 204);  // the head reaches the sink even without a body

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["headers"]["user-agent"], "qm-test/1");
  EXPECT_EQ(requests[0]["headers"]["x-token"], "t");
  EXPECT_EQ(requests[0]["headers"]["x-empty"], "");
}

// The server has no third argument here, unlike the TLS servers in the other tests, and the URL is
// used as url() returns it.
TEST(HttpClient, SinkStopsTransfer) {
  LoopbackServer server(json{{"/a", {{"status", 404}, {"body", std::string(100000, 'x')}}}});
  auto client = HttpClient::make(settings()).value();
  int data_calls = 0;
  // on_head refuses anything but 200, so the 404 ends the transfer with a successful response
  // flagged stopped, and on_data is never called.
  auto response = client.get(web::parse_url(server.url("/a")).value(), {},
                             {.on_head = [](const ResponseHead& h) { return h.status == 200; },
                              .on_data = [&](std::string_view) { return ++data_calls, true; }});
  ASSERT_TRUE(response);
  EXPECT_TRUE(response->stopped);
  EXPECT_EQ(response->head.status, 404);
  EXPECT_EQ(data_calls, 0);
}

TEST(HttpClient, Redirects) {
  LoopbackServer plain(json{{"/final", {{"body", "plain"}}}});
  LoopbackServer other(json{{"/final", {{"body", "other"}}}}, "server");
  // /start goes through /middle?x=1, whose relative Location "final" resolves to /final; /loop
  // points at itself, /to-http at a plain HTTP server, /to-other at another origin, and a 300 is
  // not followed.
  json routes{
      {"/start", {{"status", 302}, {"headers", {{"Location", "/middle?x=1"}}}}},
      {"/middle", {{"status", 308}, {"headers", {{"Location", "final"}}}}},
      {"/final", {{"body", "done"}}},
      {"/loop", {{"status", 301}, {"headers", {{"Location", "/loop"}}}}},
      {"/to-http", {{"status", 302}, {"headers", {{"Location", plain.url("/final")}}}}},
      {"/to-other", {{"status", 307}, {"headers", {{"Location", other.url("/final")}}}}},
      {"/bad-location", {{"status", 302}, {"headers", {{"Location", "https://[::1/"}}}}},
      {"/not-followed", {{"status", 300}, {"headers", {{"Location", "/final"}}}}},
  };
  LoopbackServer server(routes, "server");

  auto followed = fetch(settings(), server.url("/start"));
  EXPECT_EQ(followed.error, "");
  EXPECT_EQ(followed.body, "done");
  EXPECT_EQ(followed.head.url, server.url("/final"));

  // For a loop the text names the URL that was first asked for.
  EXPECT_EQ(fetch(settings(), server.url("/loop")).error,
            "error following redirect for url (" + server.url("/loop") + ")");
  // For a downgrade to HTTP the text names the HTTP target, not the starting URL.
  EXPECT_EQ(fetch(settings(), server.url("/to-http")).error,
            "error following redirect for url (" + plain.url("/final") + ")");
  // Allowing redirects to HTTP lets the same chain end at the plain server.
  EXPECT_EQ(fetch(settings({.allow_redirect_to_http = true}), server.url("/to-http")).body,
            "plain");
  EXPECT_EQ(fetch(settings(), server.url("/bad-location")).error,
            "error following redirect for url (" + server.url("/bad-location") + ")");
  EXPECT_EQ(fetch(settings(), server.url("/not-followed")).status, 300);

  // Credentials for one origin are not sent on to another.
  EXPECT_EQ(
      fetch(settings(), server.url("/to-other"), {{"authorization", "Bearer t"}, {"x-keep", "k"}})
          .body,
      "other");
  const auto seen = other.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The other server is on a different port, so authorization is dropped while x-keep is passed
  // on.
  EXPECT_FALSE(seen[0]["headers"].contains("authorization"));
  EXPECT_EQ(seen[0]["headers"]["x-keep"], "k");
}

TEST(HttpClient, Certificates) {
  LoopbackServer trusted(json{{"/", {{"body", "ok"}}}}, "server");
  LoopbackServer wrong_host(json{{"/", {{"body", "ok"}}}}, "wronghost");
  LoopbackServer untrusted(json{{"/", {{"body", "ok"}}}}, "untrusted");
  auto sending = [](const LoopbackServer& s) {
    return "error sending request for url (" + s.url("/") + ")";
  };
  struct Case {
    const LoopbackServer* server;
    ClientSettings settings;
    std::string error;
  };
  const Case cases[] = {
      {&trusted, settings(), ""},
      {&trusted, settings({.extra_ca_file = "/nonexistent-ca.pem"}), "builder error"},
      {&wrong_host, settings(), sending(wrong_host)},
      {&wrong_host, settings({.accept_invalid_hostnames = true}), ""},
      {&untrusted, settings(), sending(untrusted)},
      {&untrusted, settings({.accept_invalid_hostnames = true}), sending(untrusted)},
      {&untrusted, settings({.accept_invalid_certs = true}), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fetch(c.settings, c.server->url("/")).error, c.error) << c.server->url("/");

  // Without the test authority the system store alone does not know the server.
  ClientSettings system_only = settings();
  // Without the extra file only the system store is used, and it does not know the test authority.
  system_only.extra_ca_file.clear();
  EXPECT_EQ(fetch(system_only, trusted.url("/")).error, sending(trusted));
}

TEST(HttpClient, TimeoutsAndShortBodies) {
  LoopbackServer server(json{{"/slow", {{"delay", 2}, {"body", "late"}}},
                             {"/short", {{"body", "only part"}, {"short", true}}}},
                        "server");
  EXPECT_EQ(fetch(settings({.timeout = std::chrono::milliseconds(300)}), server.url("/slow")).error,
            "error sending request for url (" + server.url("/slow") + ")");
  // A zero timeout does not mean no limit: it fails the same way.
  EXPECT_EQ(fetch(settings({.timeout = std::chrono::milliseconds(0)}), server.url("/slow")).error,
            "error sending request for url (" + server.url("/slow") + ")");
  EXPECT_EQ(fetch(settings(), server.url("/short")).error,
            "request or response body error for url (" + server.url("/short") + ")");
  // The page gets the fixed text; libcurl's explanation goes to the log.
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/";
  testing::internal::CaptureStderr();
  EXPECT_EQ(fetch(settings(), refused).error, "error sending request for url (" + refused + ")");
  const std::string logged = testing::internal::GetCapturedStderr();
  const std::string page_text =
      "[Corvane Desktop] error sending request for url (" + refused + "): ";
  // After the page text there must be at least two more characters, libcurl's explanation of the
  // refusal.
  EXPECT_TRUE(logged.starts_with(page_text) && logged.size() > page_text.size() + 1) << logged;
}

// A stop ends a transfer that the server keeps open without sending; one asked for before the
// request is not sent at all.
TEST(HttpClient, StopEndsTheTransfer) {
  // The server sends 10 bytes and then keeps the connection open without sending more.
  LoopbackServer server(json{{"/stall", {{"body", std::string(1000, 's')}, {"stall_after", 10}}}});
  const std::string url = server.url("/stall");
  std::stop_source page;
  // Requests the stop after 300 ms, while the first fetch is waiting for body bytes; the jthread
  // is joined when it leaves scope.
  std::jthread leaves([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    page.request_stop();
  });
  // The stop arrives after the head, so it ends as a body error with the stop's reason appended.
  EXPECT_EQ(fetch(settings({.stop = page.get_token()}), url).error,
            "request or response body error for url (" + url +
                "): the page that started this request is gone");
  // The token is already stopped, so this fetch fails as a request error and never reaches the
  // server.
  EXPECT_EQ(
      fetch(settings({.stop = page.get_token()}), url).error,
      "error sending request for url (" + url + "): the page that started this request is gone");
  EXPECT_EQ(server.requests().size(), 1u);
}

// An option libcurl refuses (here a URL beyond its 8 MB limit) fails with libcurl's own text.
TEST(HttpClient, RefusedOptionFailsWithTheLibrarysText) {
  // Nothing is ever sent to port 1, since libcurl refuses the URL before connecting.
  const std::string url = "http://127.0.0.1:1/" + std::string(8'100'000, 'a');
  EXPECT_EQ(fetch(settings(), url).error,
            "builder error for url (" + url + "): A libcurl function was given a bad argument");
}

TEST(HttpClient, ExplicitProxy) {
  ForwardProxy proxy;
  LoopbackServer plain(json{{"/p", {{"body", "via proxy"}}}});
  LoopbackServer tls(json{{"/t", {{"body", "tunnelled"}}}}, "server");
  // Used for a plain HTTP target and a TLS target alike.
  const auto proxied = settings({.proxy = web::parse_url(proxy.url()).value()});

  EXPECT_EQ(fetch(proxied, plain.url("/p")).body, "via proxy");
  EXPECT_TRUE(plain.requests().at(0)["headers"].contains("via"));  // tinyproxy forwarded it
  EXPECT_EQ(fetch(proxied, tls.url("/t")).body, "tunnelled");
  // For HTTPS the proxy only opens a CONNECT tunnel to the server's port, as its log shows.
  EXPECT_NE(proxy.log().find("CONNECT 127.0.0.1:" + std::to_string(tls.port())), std::string::npos);

  // A proxy that cannot be reached is the request's failure; one libcurl cannot use is the
  // client's.
  const std::string gone = "http://127.0.0.1:" + std::to_string(test::closed_port());
  // A proxy that cannot be reached fails the request, and the text names the target, not the
  // proxy.
  EXPECT_EQ(fetch(settings({.proxy = web::parse_url(gone).value()}), tls.url("/t")).error,
            "error sending request for url (" + tls.url("/t") + ")");
  EXPECT_EQ(
      fetch(settings({.proxy = web::parse_url("ftp://127.0.0.1:21").value()}), tls.url("/t")).error,
      "builder error");
}

TEST(HttpClient, ProxyFromProcessEnvironment) {
  ForwardProxy proxy;
  LoopbackServer plain(json{{"/p", {{"body", "via proxy"}}}});
  {
    // Upper-case HTTP_PROXY, which libcurl on its own would not read.
    test::ScopedEnv http_proxy("HTTP_PROXY", proxy.url());
    // Empty lower-case and NO_PROXY values make sure only the upper-case variable decides.
    test::ScopedEnv lower("http_proxy", "");
    test::ScopedEnv no_proxy("NO_PROXY", "");
    EXPECT_EQ(fetch(settings({}, true), plain.url("/p")).body, "via proxy");
    // The body is the same whether or not the proxy is used, so the via headers checked below show
    // the route: this request goes direct.
    test::ScopedEnv bypass("NO_PROXY", "127.0.0.0/8");
    EXPECT_EQ(fetch(settings({}, true), plain.url("/p")).body, "via proxy");
    // NO_PROXY is for the environment's proxies; an explicit one is always used.
    EXPECT_EQ(
        fetch(settings({.proxy = web::parse_url(proxy.url()).value()}, true), plain.url("/p")).body,
        "via proxy");
  }
  const auto requests = plain.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[0]["headers"].contains("via"));
  EXPECT_FALSE(requests[1]["headers"].contains("via"));
  EXPECT_TRUE(requests[2]["headers"].contains("via"));
}

}  // namespace
}  // namespace qm::net
