#include "update/download.hpp"

#include <cctype>
#include <charconv>
#include <span>

#include "signature/verify.hpp"
#include "update/checker.hpp"
#include "update/reason_phrase.hpp"

namespace qm::update {

std::string download_status_text(int status) {
  return "`Download request failed with status: " + std::to_string(status) + " " +
         std::string(reason_phrase(status)) + "`";
}

std::string longer_than_declared_text(std::uint64_t content_length) {
  return "The download is longer than its declared length of " + std::to_string(content_length) +
         " bytes";
}

namespace {

// {"event":"Progress","data":{"chunkLength":N}}, written directly: a download sends one per
// received chunk (about 12,800 for 200 MiB).
std::string progress_message(std::size_t chunk_length) {
  std::string m = R"({"event":"Progress","data":{"chunkLength":)";
  char digits[24];
  m.append(digits, std::to_chars(digits, digits + sizeof digits, chunk_length).ptr);
  m += "}}";
  return m;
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

std::expected<ByteBuffer, std::string> download_installer(const PendingUpdate& update,
                                                          const DownloadRequest& request,
                                                          const DownloadEnvironment& env) {
  net::Headers headers = request.headers.value_or(update.headers);
  if (!net::has_header(headers, "accept"))
    headers.emplace_back("accept", "application/octet-stream");

  auto settings =
      client_settings(update.settings, update.proxy, request.timeout, env.extra_ca_file, env.env);
  settings.stop = env.stop;
  auto client = net::HttpClient::make(std::move(settings));
  if (!client) return std::unexpected(client.error().message());

  ByteBuffer buffer;
  bool out_of_memory = false;
  bool too_long = false;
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
            if (content_length && chunk.size() > *content_length - buffer.size()) {
              too_long = true;
              return false;  // ends the transfer
            }
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
            if (!buffer.append(std::span(bytes, chunk.size()))) {
              out_of_memory = true;
              return false;  // ends the transfer
            }
            events.send_json(progress_message(chunk.size()));
            return true;
          },
  };
  auto response = client->get(update.download_url, headers, sink);
  if (out_of_memory)
    return std::unexpected(std::string("out of memory while downloading the update"));
  if (too_long) return std::unexpected(longer_than_declared_text(*content_length));
  if (!response) return std::unexpected(response.error().message());
  if (status < 200 || status > 299) return std::unexpected(download_status_text(status));
  events.send({{"event", "Finished"}});

  auto verified =
      signature::verify_installer_signature(buffer, update.signature, update.settings.pubkey);
  if (!verified) return std::unexpected(verified.error());
  return buffer;
}

}  // namespace qm::update
