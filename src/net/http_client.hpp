#pragma once
// GET over HTTP(S) on libcurl, made fresh for each use: certificate and host-name checks against
// the system store, an explicit or environment proxy, a total timeout, redirects followed here
// (so each hop's URL is ours), and bodies streamed to the caller.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "net/headers.hpp"
#include "net/http_error.hpp"
#include "net/proxy.hpp"
#include "web/url.hpp"

namespace qm::net {

inline constexpr int kMaxRedirects = 10;

struct ClientSettings {
  std::string user_agent;
  std::optional<std::chrono::milliseconds> timeout;  // from connecting to the end of the body
  std::optional<web::Url> proxy;                     // explicit proxy; else the environment's
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  bool allow_redirect_to_http = false;  // an https request may not be sent on to plain http
  std::string extra_ca_file;            // PEM bundle trusted beside the system store
  EnvLookup env = process_environment();
  std::stop_token stop;  // a requested stop ends the transfer (within about a second)
};

// The text of a transfer ended by its stop token.
inline constexpr std::string_view kStoppedText = "the page that started this request is gone";

struct ResponseHead {
  int status = 0;
  std::string url;  // the URL that answered, after redirects
  Headers headers;  // names in lower case
  std::optional<std::uint64_t> content_length;
};

struct BodySink {
  // Called once the final head has arrived; false stops the transfer without reading the body.
  std::function<bool(const ResponseHead&)> on_head;
  // Called for each piece of the body; false stops the transfer.
  std::function<bool(std::string_view chunk)> on_data;
};

struct Response {
  ResponseHead head;
  bool stopped = false;  // the sink stopped the transfer early
};

class HttpClient {
 public:
  // Fails with a builder error when the proxy's scheme is unsupported or the extra CA file
  // cannot be read.
  static std::expected<HttpClient, HttpError> make(ClientSettings settings);

  std::expected<Response, HttpError> get(const web::Url& url, const Headers& headers,
                                         const BodySink& sink) const;

 private:
  explicit HttpClient(ClientSettings settings) : settings_(std::move(settings)) {}

  ClientSettings settings_;
  std::string ca_bundle_;  // system store plus the extra CA; empty when there is no extra CA
};

}  // namespace qm::net
