#pragma once
// The download step of an update: fetch the installer a PendingUpdate names, report progress
// over the page's channel, and verify the bytes before anything may use them.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "bridge/channel.hpp"
#include "bridge/command.hpp"
#include "net/http_client.hpp"
#include "update/byte_buffer.hpp"
#include "update/pending_update.hpp"

namespace qm::update {

// The verified installer bytes, kept for the page until it closes them or installs.
struct DownloadedInstaller : bridge::Resource {
  ByteBuffer bytes;
};

struct DownloadRequest {
  std::uint32_t rid = 0;
  std::shared_ptr<bridge::Channel> events;
  std::optional<net::Headers> headers;  // replaces the check's headers when given
  std::optional<std::chrono::milliseconds> timeout;
};

// Reads {rid, onEvent, headers?, timeout?}.
std::expected<DownloadRequest, std::string> read_download_request(const bridge::CommandContext& c);

struct DownloadEnvironment {
  std::string extra_ca_file;
  net::EnvLookup env = net::process_environment();
  std::stop_token stop;  // ends the transfer when the page that asked is gone
};

// Downloads and verifies; the events go out as they happen. The update itself is not changed.
std::expected<ByteBuffer, std::string> download_installer(const PendingUpdate& update,
                                                          const DownloadRequest& request,
                                                          const DownloadEnvironment& env);

// "`Download request failed with status: 404 Not Found`"
std::string download_status_text(int status);

// A body that goes on past its Content-Length is refused rather than held.
std::string longer_than_declared_text(std::uint64_t content_length);

}  // namespace qm::update
