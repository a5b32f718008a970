/*
 * Applies the per-download limits in a fixed order and formats the size-limit message. The
 * page-count and announced-size refusals apply even to downloads the user asked for; only after
 * them does asked_by_user skip the waiting limit and the prompt.
 */
#include "shell/core/download_rules.hpp"

#include "web/url.hpp"

namespace qm::shell::core {

DownloadDecision decide_download(const DownloadFacts& facts) {
  if (facts.started_on_page >= kMaxDownloadsPerPage) {
    return {DownloadStart::Refuse, "Refused: this page has started too many downloads"};
  }
  if (facts.announced_size && *facts.announced_size > facts.max_bytes) {
    return {DownloadStart::Refuse, too_large_text(facts.max_bytes)};
  }
  if (facts.asked_by_user) return {DownloadStart::Save, {}};
  if (facts.waiting >= kMaxWaiting) {
    return {DownloadStart::Refuse, "Refused: too many downloads are waiting for an answer"};
  }
  return {DownloadStart::Ask, {}};
}

bool of_page_origin(std::string_view download_url, std::string_view page_url) {
  auto download = web::parse_url(download_url);
  auto page = web::parse_url(page_url);
  if (!download || !page) return false;
  const std::string origin = download->origin();
  // Opaque origins serialise as "null", and two of them would compare equal, so "null" never
  // matches.
  return origin != "null" && origin == page->origin();
}

std::string too_large_text(std::uint64_t max_bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  std::string size;
  // Picks the largest unit that divides exactly: 4 << 30 gives "4 GiB", 1536 MiB stays "1536 MiB",
  // and 1000 gives "1000 bytes".
  if (max_bytes >= (kMiB << 10) && max_bytes % (kMiB << 10) == 0) {
    size = std::to_string(max_bytes / (kMiB << 10)) + " GiB";
  } else if (max_bytes >= kMiB && max_bytes % kMiB == 0) {
    size = std::to_string(max_bytes / kMiB) + " MiB";
  } else {
    size = std::to_string(max_bytes) + " bytes";
  }
  return "Stopped: larger than " + size + ", the most a download may be";
}

}  // namespace qm::shell::core
