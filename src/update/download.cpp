#include "update/download.hpp"

#include <utility>

#include "signature/verify.hpp"
#include "update/checker.hpp"
#include "update/verify_installer.hpp"
#include "web/ascii.hpp"

namespace qm::update {

std::expected<DownloadRequest, std::string> read_download_request(const bridge::CommandContext& c) {
  DownloadRequest r;
  auto rid = c.args().get<std::uint32_t>("rid");
  if (!rid) return std::unexpected(rid.error());
  r.rid = *rid;
  auto events = c.channel("onEvent");
  if (!events) return std::unexpected(events.error());
  r.events = *events;
  auto pairs = c.args().get_optional<std::vector<std::pair<std::string, std::string>>>("headers");
  if (!pairs) return std::unexpected(pairs.error());
  auto timeout = c.args().get_optional<std::uint64_t>("timeout");
  if (!timeout) return std::unexpected(timeout.error());
  if (*timeout) r.timeout = std::chrono::milliseconds(**timeout);
  if (*pairs) {
    // Every pair is appended, so a name given twice is sent twice.
    net::Headers headers;
    for (const auto& [name, value] : **pairs) {
      if (!net::valid_header_name(name)) return std::unexpected("invalid HTTP header name");
      if (!net::valid_header_value(value)) return std::unexpected("failed to parse header value");
      // Names are kept in lower case, as the check keeps them.
      headers.emplace_back(web::ascii_lowercase(name), value);
    }
    r.headers = std::move(headers);
  }
  return r;
}

std::expected<platform::UnnamedFile, std::string> download_installer(
    const PendingUpdate& update, const DownloadOptions& options, const DownloadEnvironment& env,
    const DownloadProgress& progress) {
  net::Headers headers = options.headers.value_or(update.headers);
  if (!net::has_header(headers, "accept"))
    headers.emplace_back("accept", "application/octet-stream");
  auto settings =
      client_settings(update.settings, update.proxy, options.timeout, env.extra_ca_file, env.env);
  settings.stop = env.stop;
  auto client = net::HttpClient::make(std::move(settings));
  if (!client) return std::unexpected(client.error().message());

  // Read first, so that a prehashed signature's digest is taken as the bytes arrive; what is
  // wrong with the signature is still reported after Finished, where the page expects it.
  const auto check = signature::read_installer_check(update.signature, update.settings.pubkey);
  const ReceiveTarget target{env.folder, env.max_size, check && check->sig.prehashed()};
  auto received = receive_installer(*client, update.download_url, headers, target, progress);
  if (!received) return std::unexpected(received.error());
  progress(DownloadFinished{});

  if (!check) return std::unexpected(check.error());
  if (auto verified = verify_installer(*received, *check, env.folder); !verified)
    return std::unexpected(verified.error());
  return std::move(received->file);
}

}  // namespace qm::update
