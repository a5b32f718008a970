#include "update/download.hpp"

#include <algorithm>
#include <cctype>
#include <span>

#include "platform/huge_pages.hpp"
#include "signature/verify.hpp"
#include "update/checker.hpp"
#include "update/reason_phrase.hpp"

namespace qm::update {

std::string download_status_text(int status) {
  return "`Download request failed with status: " + std::to_string(status) + " " +
         std::string(reason_phrase(status)) + "`";
}

namespace {

// Grows as std::vector does, by doubling, but each new block is marked for huge pages before
// the bytes move in: filling fresh memory 4 KiB page by page was most of a large download's
// time (200 MiB over loopback: about 110 MiB/s, against over 600 with huge pages).
void append(std::vector<std::uint8_t>& buffer, std::span<const std::uint8_t> bytes) {
  if (buffer.capacity() - buffer.size() < bytes.size()) {
    std::vector<std::uint8_t> grown;
    grown.reserve(std::max(buffer.capacity() * 2, buffer.size() + bytes.size()));
    platform::prefer_huge_pages(grown.data(), grown.capacity());
    grown.insert(grown.end(), buffer.begin(), buffer.end());
    buffer.swap(grown);
  }
  buffer.insert(buffer.end(), bytes.begin(), bytes.end());
}

}  // namespace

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
      std::string lower = name;  // names are kept in lower case, as the check keeps them
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      headers.emplace_back(std::move(lower), value);
    }
    r.headers = std::move(headers);
  }
  return r;
}

std::expected<std::vector<std::uint8_t>, std::string> download_installer(
    const PendingUpdate& update, const DownloadRequest& request, const DownloadEnvironment& env) {
  net::Headers headers = request.headers.value_or(update.headers);
  if (!net::has_header(headers, "accept"))
    headers.emplace_back("accept", "application/octet-stream");

  auto client = net::HttpClient::make(
      client_settings(update.settings, update.proxy, request.timeout, env.extra_ca_file, env.env));
  if (!client) return std::unexpected(client.error().message());

  std::vector<std::uint8_t> buffer;
  bool started = false;
  std::optional<std::uint64_t> content_length;
  int status = 0;
  bridge::Channel& events = *request.events;
  net::BodySink sink{
      .on_head =
          [&](const net::ResponseHead& head) {
            status = head.status;
            content_length = head.content_length;
            return status >= 200 && status <= 299;
          },
      .on_data =
          [&](std::string_view chunk) {
            if (!started) {
              started = true;
              events.send({{"event", "Started"},
                           {"data",
                            {{"contentLength", content_length ? nlohmann::json(*content_length)
                                                              : nlohmann::json(nullptr)}}}});
            }
            events.send({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
            // Byte pointers of one type, so the copy is a memmove and not a loop over chars.
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
            append(buffer, std::span(bytes, chunk.size()));
            return true;
          },
  };
  auto response = client->get(update.download_url, headers, sink);
  if (!response) return std::unexpected(response.error().message());
  if (status < 200 || status > 299) return std::unexpected(download_status_text(status));
  events.send({{"event", "Finished"}});

  auto verified =
      signature::verify_installer_signature(buffer, update.signature, update.settings.pubkey);
  if (!verified) return std::unexpected(verified.error());
  return buffer;
}

}  // namespace qm::update
