#pragma once
// The transfer of an update: the installer's bytes received into a file with no name in the
// updater's folder, with their BLAKE2b-512 digest taken as they arrive when the signature covers
// one, and the progress reported as it goes. Nothing here judges the bytes: verify_installer does.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "net/http_client.hpp"
#include "platform/unnamed_file.hpp"

namespace qm::update {

// The largest installer a download accepts.
inline constexpr std::uint64_t kMaxInstallerSize = std::uint64_t{4} << 30;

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

// Where the bytes go and what is taken of them.
struct ReceiveTarget {
  std::filesystem::path folder;  // made (0700) when missing; the bytes go to a file in it
  std::uint64_t max_size = kMaxInstallerSize;
  bool with_digest = false;  // the BLAKE2b-512 of the bytes, hashed beside the transfer
};

struct ReceivedInstaller {
  platform::UnnamedFile file;
  std::optional<std::array<std::uint8_t, 64>> digest;  // when the target asked for it
};

// GETs url into a new file of target.folder, reporting Started and each Chunk (not Finished:
// the caller says when the download is done). A failure leaves no file behind.
std::expected<ReceivedInstaller, std::string> receive_installer(const net::HttpClient& client,
                                                                const web::Url& url,
                                                                const net::Headers& headers,
                                                                const ReceiveTarget& target,
                                                                const DownloadProgress& progress);

// "`Download request failed with status: 404 Not Found`"
std::string download_status_text(int status);

// "cannot write the installer to <folder>: <error>" and "cannot read the installer in ...".
std::string write_failure_text(const std::filesystem::path& folder, const platform::IoError& e);
std::string read_failure_text(const std::filesystem::path& folder, const platform::IoError& e);

}  // namespace qm::update
