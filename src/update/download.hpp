#pragma once
// The download step of an update: fetch the installer a PendingUpdate names into a file with no
// name in the user's cache folder, report progress over the page's channel, and verify the bytes
// (hashed as they arrive) before anything may use them.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "bridge/channel.hpp"
#include "bridge/command.hpp"
#include "net/http_client.hpp"
#include "platform/unnamed_file.hpp"
#include "update/pending_update.hpp"

namespace qm::update {

// The verified installer, kept for the page until it closes it or installs. Its file has no
// name, so closing it, or the process's end, leaves nothing on disk.
struct DownloadedInstaller : bridge::Resource {
  explicit DownloadedInstaller(platform::UnnamedFile f) : file(std::move(f)) {}
  platform::UnnamedFile file;
};

// The largest installer a download accepts.
inline constexpr std::uint64_t kMaxInstallerSize = std::uint64_t{4} << 30;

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
  std::stop_token stop;          // ends the transfer when the page that asked is gone
  std::filesystem::path folder;  // made (0700) when missing; the bytes go to a file in it
  std::uint64_t max_size = kMaxInstallerSize;
};

// Downloads and verifies; the events go out as they happen. The update itself is not changed.
// A failure leaves no file behind.
std::expected<platform::UnnamedFile, std::string> download_installer(
    const PendingUpdate& update, const DownloadRequest& request, const DownloadEnvironment& env);

// "`Download request failed with status: 404 Not Found`"
std::string download_status_text(int status);

}  // namespace qm::update
