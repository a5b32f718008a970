/*
 * Asks the configured endpoints in turn for a release manifest. ask turns one HTTP exchange into
 * an EndpointAnswer. check_for_update builds a fresh client for each endpoint and stops at the
 * first 204, fatal error or manifest, keeping the last retryable error otherwise. A manifest that
 * was found goes to evaluate_release together with the current version and the identity.
 * client_settings is shared with the download.
 */
#include "update/checker.hpp"

#include "config/constants.hpp"
#include "update/endpoint_url.hpp"
#include "web/json_record.hpp"

namespace qm::update {

namespace {

// One endpoint's answer: a manifest, no update (204), a non-2xx status, or an error that either
// ends the check or lets the next endpoint be asked.
struct EndpointAnswer {
  enum class Kind { manifest, no_update, not_success, retryable_error, fatal_error } kind;
  std::optional<ReleaseManifest> manifest;
  std::string error;
};

EndpointAnswer ask(const net::HttpClient& client, const web::Url& url,
                   const net::Headers& headers) {
  // The sink's lambdas fill these three values during client.get, and they are read only after it
  // returns.
  std::string body;
  int status = 0;
  bool too_large = false;
  net::BodySink sink{
      .on_head =
          [&](const net::ResponseHead& head) {
            status = head.status;
            // A non-2xx status or 204 returns false, so the body is not wanted.
            if (status < 200 || status >= 300 || status == 204) return false;
            // A Content-Length above 1 MiB refuses the body before any byte of it arrives.
            too_large = head.content_length && *head.content_length > kMaxManifestBytes;
            return !too_large;
          },
      .on_data =
          [&](std::string_view chunk) {
            // The subtraction cannot overflow, because body never exceeds the limit. With
            // 1,048,000 bytes held, 576 remain, so a chunk of 600 is refused.
            too_large = chunk.size() > kMaxManifestBytes - body.size();
            if (too_large) return false;
            body.append(chunk);
            return true;
          },
  };
  auto response = client.get(url, headers, sink);
  // This is checked first, so an oversized answer is reported with the size message whatever get
  // returned.
  if (too_large)
    return {EndpointAnswer::Kind::fatal_error, std::nullopt, std::string(kManifestTooLarge)};
  if (!response) {
    // Failing to read a successful answer's body ends the check; anything earlier is the
    // endpoint's transport failure.
    const bool fatal = response.error().kind == net::HttpErrorKind::body ||
                       response.error().kind == net::HttpErrorKind::decode;
    return {fatal ? EndpointAnswer::Kind::fatal_error : EndpointAnswer::Kind::retryable_error,
            std::nullopt, response.error().message()};
  }
  if (status == 204) return {EndpointAnswer::Kind::no_update, std::nullopt, {}};
  // A non-2xx answer carries no error text, so it does not replace an earlier endpoint's error.
  if (status < 200 || status >= 300) return {EndpointAnswer::Kind::not_success, std::nullopt, {}};
  // A body that is not JSON ends the check, with a decode message that names the answer's URL.
  auto document = web::parse_json_document(body);
  if (!document) {
    net::HttpError decode{net::HttpErrorKind::decode, response->head.url, document.error()};
    return {EndpointAnswer::Kind::fatal_error, std::nullopt, decode.message()};
  }
  auto manifest = read_manifest(std::move(*document));
  // A manifest that does not read only moves the check on to the next endpoint.
  if (!manifest) return {EndpointAnswer::Kind::retryable_error, std::nullopt, manifest.error()};
  return {EndpointAnswer::Kind::manifest, std::move(*manifest), {}};
}

}  // namespace

std::string user_agent() {
  return "quillmere-updater/" + std::string(config::kVersion);
}

net::ClientSettings client_settings(const UpdateSettings& settings,
                                    const std::optional<web::Url>& proxy,
                                    std::optional<std::chrono::milliseconds> timeout,
                                    const std::string& extra_ca_file, net::EnvLookup env) {
  return net::ClientSettings{
      .user_agent = user_agent(),
      .timeout = timeout,
      .proxy = proxy,
      .accept_invalid_certs = settings.dangerous_accept_invalid_certs,
      .accept_invalid_hostnames = settings.dangerous_accept_invalid_hostnames,
      .allow_redirect_to_http = settings.dangerous_insecure_transport_protocol,
      .extra_ca_file = extra_ca_file,
      .env = std::move(env),
  };
}

std::expected<std::optional<FoundRelease>, std::string> check_for_update(
    const CheckEnvironment& environment, const CheckRequest& request) {
  const auto& settings = environment.settings;
  if (settings.endpoints.empty()) return std::unexpected(std::string(kNoEndpoints));

  net::Headers headers = request.headers;
  // The default Accept is added only when the caller gave none.
  if (!net::has_header(headers, "accept")) headers.emplace_back("accept", "application/json");
  // These fill the endpoint URL's placeholders; the target defaults to the identity's OS.
  const EndpointValues values{
      .current_version = environment.current.to_string(),
      .target = request.target.value_or(environment.identity.os),
      .arch = environment.identity.arch,
      .bundle_type = std::string(bundle_type_name(environment.identity.installer)),
  };

  std::optional<std::string> last_error;
  std::optional<ReleaseManifest> manifest;
  for (const auto& endpoint : settings.endpoints) {
    auto url = fill_endpoint(endpoint, values);
    // A URL that cannot be filled ends the check, even if later endpoints could be asked.
    if (!url) return std::unexpected(url.error());
    // Each endpoint gets a new client, each with the same stop token.
    auto client_setup = client_settings(settings, request.proxy, request.timeout,
                                        environment.extra_ca_file, environment.env);
    client_setup.stop = environment.stop;
    auto client = net::HttpClient::make(std::move(client_setup));
    if (!client) return std::unexpected(client.error().message());

    auto answer = ask(*client, *url, headers);
    using Kind = EndpointAnswer::Kind;
    // A 204 means no update and ends the loop at once, even after earlier failures.
    if (answer.kind == Kind::no_update) return std::optional<FoundRelease>{};
    if (answer.kind == Kind::fatal_error) return std::unexpected(answer.error);
    // A not_success answer leaves last_error as it was, so a transport failure before it is still
    // reported. When every endpoint answers non-2xx, the result is kNoValidRelease.
    if (answer.kind == Kind::retryable_error) last_error = std::move(answer.error);
    if (answer.kind == Kind::manifest) {
      manifest = std::move(answer.manifest);
      // Clearing the error is needed, because otherwise an earlier endpoint's failure would be
      // returned below instead of the manifest.
      last_error.reset();
      break;
    }
  }
  if (last_error) return std::unexpected(*last_error);
  if (!manifest) return std::unexpected(std::string(kNoValidRelease));
  return evaluate_release(std::move(*manifest), environment.current, environment.identity,
                          request.target, request.allow_downgrades);
}

}  // namespace qm::update
