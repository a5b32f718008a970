#pragma once
// The download step of an update, as the page asks for it: receive the installer a
// PendingUpdate names into a file with no name in the user's cache folder (receive.hpp), then
// verify it (verify_installer.hpp) before anything may use it.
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
#include "update/receive.hpp"

namespace qm::update {

// The verified installer, kept for the page until it closes it or installs. Its file has no
// name, so closing it, or the process's end, leaves nothing on disk.
struct DownloadedInstaller : bridge::Resource {
  explicit DownloadedInstaller(platform::UnnamedFile f) : file(std::move(f)) {}
  platform::UnnamedFile file;
};

// How the transfer is made.
struct DownloadOptions {
  std::optional<net::Headers> headers;  // replaces the check's headers when given
  std::optional<std::chrono::milliseconds> timeout;
};

// A page's call: which update, where its events go, and the transfer's options.
struct DownloadRequest : DownloadOptions {
  std::uint32_t rid = 0;
  std::shared_ptr<bridge::Channel> events;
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

// Receives, reports Finished, then verifies. The update itself is not changed. A failure leaves
// no file behind.
std::expected<platform::UnnamedFile, std::string> download_installer(
    const PendingUpdate& update, const DownloadOptions& options, const DownloadEnvironment& env,
    const DownloadProgress& progress);

}  // namespace qm::update
