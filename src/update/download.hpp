#pragma once
// The download step of an update: fetch the installer a PendingUpdate names into a file with no
// name in the user's cache folder, report progress as it goes, and verify the bytes (hashed as
// they arrive) before anything may use them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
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

// What a download reports, as it happens: Started once, when the first body chunk has arrived
// (with the declared length, when there is one); a Chunk for each body chunk once it is kept;
// Finished once the whole body is in, before the bytes are verified. A failed transfer ends
// without Finished.
struct DownloadStarted {
  std::optional<std::uint64_t> content_length;
};
struct DownloadChunk {
  std::size_t length = 0;
};
struct DownloadFinished {};
using DownloadEvent = std::variant<DownloadStarted, DownloadChunk, DownloadFinished>;
using DownloadProgress = std::function<void(const DownloadEvent&)>;

// Downloads and verifies. The update itself is not changed. A failure leaves no file behind.
std::expected<platform::UnnamedFile, std::string> download_installer(
    const PendingUpdate& update, const DownloadOptions& options, const DownloadEnvironment& env,
    const DownloadProgress& progress);

// "`Download request failed with status: 404 Not Found`"
std::string download_status_text(int status);

}  // namespace qm::update
