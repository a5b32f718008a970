#include "update/download.hpp"

#include <charconv>
#include <span>
#include <utility>
#include <vector>

#include "platform/cache_folder.hpp"
#include "signature/prehash_pipeline.hpp"
#include "signature/verify.hpp"
#include "update/checker.hpp"
#include "update/reason_phrase.hpp"
#include "web/ascii.hpp"

namespace qm::update {

std::string download_status_text(int status) {
  return "`Download request failed with status: " + std::to_string(status) + " " +
         std::string(reason_phrase(status)) + "`";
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

std::string write_failure_text(const std::filesystem::path& folder, const platform::IoError& e) {
  return "cannot write the installer to " + folder.string() + ": " + e.display();
}

std::string read_failure_text(const std::filesystem::path& folder, const platform::IoError& e) {
  return "cannot read the installer in " + folder.string() + ": " + e.display();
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

  // Read now so that a prehashed signature's digest grows as the bytes arrive; what is wrong
  // with the signature is still reported after Finished, where the page expects it.
  const auto check = signature::read_installer_check(update.signature, update.settings.pubkey);
  const bool hash_as_received = check && check->sig.prehashed();

  std::optional<platform::UnnamedFile> file;
  std::optional<BatchedWriter> writer;
  std::optional<signature::PrehashPipeline> hash;
  std::optional<std::string> failure;  // why the transfer was stopped here
  std::uint64_t received = 0;
  bool started = false;
  std::optional<std::uint64_t> content_length;
  int status = 0;
  std::string url;
  net::BodySink sink{
      .on_head =
          [&](const net::ResponseHead& head) {
            status = head.status;
            content_length = head.content_length;
            url = head.url;
            if (status < 200 || status > 299) return false;
            if (content_length && *content_length > env.max_size) {
              failure = too_large_text(env.max_size, url);
              return false;
            }
            auto made = create_file(env.folder);
            if (!made) {
              failure = made.error();
              return false;
            }
            file = std::move(*made);
            writer.emplace(*file);
            return true;
          },
      .on_data =
          [&](std::string_view chunk) {
            if (!started) {
              started = true;
              progress(DownloadStarted{content_length});
            }
            if (content_length && chunk.size() > *content_length - received) {
              failure = longer_than_declared_text(*content_length, url);
              return false;  // ends the transfer
            }
            if (chunk.size() > env.max_size - received) {
              failure = too_large_text(env.max_size, url);
              return false;
            }
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
            if (auto written = writer->append(std::span(bytes, chunk.size())); !written) {
              failure = write_failure_text(env.folder, written.error());
              return false;
            }
            if (hash_as_received) {
              if (!hash) hash.emplace();
              hash->update(std::span(bytes, chunk.size()));
            }
            received += chunk.size();
            progress(DownloadChunk{chunk.size()});
            return true;
          },
  };
  auto response = client->get(update.download_url, headers, sink);
  if (failure) return std::unexpected(*failure);
  if (!response) return std::unexpected(response.error().message());
  if (status < 200 || status > 299) return std::unexpected(download_status_text(status));
  if (!file) {  // a head no sink saw; the client delivers every head, so only for safety
    auto made = create_file(env.folder);
    if (!made) return std::unexpected(made.error());
    file = std::move(*made);
    writer.emplace(*file);
  }
  if (auto written = writer->flush(); !written)
    return std::unexpected(write_failure_text(env.folder, written.error()));
  progress(DownloadFinished{});

  if (!check) return std::unexpected(check.error());
  if (hash_as_received) {
    const auto digest = hash ? hash->finish() : signature::Prehash().finish();
    if (auto ok = signature::verify_prehashed(digest, check->sig, check->key); !ok)
      return std::unexpected(ok.error());
  } else {
    // A legacy signature covers the bytes themselves: they are checked where they lie.
    auto mapped = file->map();
    if (!mapped) return std::unexpected(read_failure_text(env.folder, mapped.error()));
    if (auto ok = signature::verify_files(mapped->bytes(), check->sig, check->key); !ok)
      return std::unexpected(ok.error());
  }
  return std::move(*file);
}

}  // namespace qm::update
