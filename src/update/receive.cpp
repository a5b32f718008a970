#include "update/receive.hpp"

#include <span>
#include <utility>
#include <vector>

#include "platform/cache_folder.hpp"
#include "signature/prehash_pipeline.hpp"
#include "update/reason_phrase.hpp"

namespace qm::update {

std::string download_status_text(int status) {
  return "`Download request failed with status: " + std::to_string(status) + " " +
         std::string(reason_phrase(status)) + "`";
}

std::string write_failure_text(const std::filesystem::path& folder, const platform::IoError& e) {
  return "cannot write the installer to " + folder.string() + ": " + e.display();
}

std::string read_failure_text(const std::filesystem::path& folder, const platform::IoError& e) {
  return "cannot read the installer in " + folder.string() + ": " + e.display();
}

namespace {

// "4 GiB" for whole GiB, else the number of bytes.
std::string size_text(std::uint64_t size) {
  if (size != 0 && size % (std::uint64_t{1} << 30) == 0) return std::to_string(size >> 30) + " GiB";
  return std::to_string(size) + " bytes";
}

std::string too_large_text(std::uint64_t limit, const std::string& url) {
  return "the installer is larger than " + size_text(limit) + ", the most an update may be, " +
         "for url (" + url + ")";
}

std::string longer_than_declared_text(std::uint64_t declared, const std::string& url) {
  return "the server sent more than the " + std::to_string(declared) +
         " bytes it declared for url (" + url + ")";
}

// The folder is made on first use; the file in it has no name from the start.
std::expected<platform::UnnamedFile, std::string> create_file(const std::filesystem::path& folder) {
  if (folder.empty())
    return std::unexpected(std::string("the updater has no folder for downloads"));
  if (auto made = platform::create_private_folder(folder); !made)
    return std::unexpected(write_failure_text(folder, made.error()));
  auto file = platform::UnnamedFile::create(folder);
  if (!file) return std::unexpected(write_failure_text(folder, file.error()));
  return std::move(*file);
}

// The HTTP client hands over 16 KiB at a time; writing 256 KiB at a time saves most of the
// system calls. Whatever is held is written by flush(), before anything reads the file.
class BatchedWriter {
 public:
  explicit BatchedWriter(platform::UnnamedFile& file) : file_(file) { held_.reserve(kBatch); }

  std::expected<void, platform::IoError> append(std::span<const std::uint8_t> bytes) {
    if (held_.size() + bytes.size() > kBatch) {
      if (auto flushed = flush(); !flushed) return flushed;
    }
    if (bytes.size() >= kBatch) return file_.append(bytes);
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    return {};
  }

  std::expected<void, platform::IoError> flush() {
    auto written = file_.append(held_);
    held_.clear();
    return written;
  }

 private:
  static constexpr std::size_t kBatch = 256 * 1024;
  platform::UnnamedFile& file_;
  std::vector<std::uint8_t> held_;
};

// One transfer's state, fed by the client's head and body callbacks in that order.
class Receiver {
 public:
  Receiver(const ReceiveTarget& target, const DownloadProgress& progress)
      : target_(target), progress_(progress) {
    // The hashing thread runs from the start, so the digest keeps pace with the bytes.
    if (target.with_digest) hash_.emplace();
  }

  // False stops the transfer: a status other than 2xx, an installer too large, no file.
  bool on_head(const net::ResponseHead& head) {
    status_ = head.status;
    declared_ = head.content_length;
    url_ = head.url;
    if (status_ < 200 || status_ > 299) return false;
    if (declared_ && *declared_ > target_.max_size)
      return fail(too_large_text(target_.max_size, url_));
    return open_file();
  }

  bool on_data(std::string_view chunk) {
    if (!started_) {
      started_ = true;
      progress_(DownloadStarted{declared_});
    }
    if (declared_ && chunk.size() > *declared_ - received_)
      return fail(longer_than_declared_text(*declared_, url_));
    if (chunk.size() > target_.max_size - received_)
      return fail(too_large_text(target_.max_size, url_));
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
    if (auto written = writer_->append(bytes); !written)
      return fail(write_failure_text(target_.folder, written.error()));
    if (hash_) hash_->update(bytes);
    received_ += chunk.size();
    progress_(DownloadChunk{chunk.size()});
    return true;
  }

  // After the transfer: the file with every byte written, or why there is none.
  std::expected<ReceivedInstaller, std::string> finish(
      const std::expected<net::Response, net::HttpError>& response) {
    if (failure_) return std::unexpected(*failure_);
    if (!response) return std::unexpected(response.error().message());
    if (status_ < 200 || status_ > 299) return std::unexpected(download_status_text(status_));
    // A head no sink saw; the client delivers every head, so only for safety.
    if (!file_ && !open_file()) return std::unexpected(*failure_);
    if (auto written = writer_->flush(); !written)
      return std::unexpected(write_failure_text(target_.folder, written.error()));
    ReceivedInstaller received{std::move(*file_), std::nullopt};
    if (hash_) received.digest = hash_->finish();
    return received;
  }

 private:
  bool fail(std::string text) {
    failure_ = std::move(text);
    return false;
  }

  bool open_file() {
    auto made = create_file(target_.folder);
    if (!made) return fail(made.error());
    file_ = std::move(*made);
    writer_.emplace(*file_);
    return true;
  }

  const ReceiveTarget& target_;
  const DownloadProgress& progress_;
  std::optional<signature::PrehashPipeline> hash_;
  std::optional<platform::UnnamedFile> file_;
  std::optional<BatchedWriter> writer_;  // writes into file_
  std::optional<std::string> failure_;   // why the transfer was stopped here
  int status_ = 0;
  std::optional<std::uint64_t> declared_;  // the head's Content-Length
  std::string url_;                        // the URL that answered
  std::uint64_t received_ = 0;
  bool started_ = false;
};

}  // namespace

std::expected<ReceivedInstaller, std::string> receive_installer(const net::HttpClient& client,
                                                                const web::Url& url,
                                                                const net::Headers& headers,
                                                                const ReceiveTarget& target,
                                                                const DownloadProgress& progress) {
  Receiver receiver(target, progress);
  const net::BodySink sink{
      .on_head = [&](const net::ResponseHead& head) { return receiver.on_head(head); },
      .on_data = [&](std::string_view chunk) { return receiver.on_data(chunk); },
  };
  return receiver.finish(client.get(url, headers, sink));
}

}  // namespace qm::update
