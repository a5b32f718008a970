#pragma once
// What a page may download without asking, and how much: the rules the window applies to each
// download when its response arrives. Pure decisions; the backend supplies the facts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::shell::core {

// Largest download kept: 4 GiB, beyond any file a workbench user saves (images, exports, a
// long video) and the largest file FAT32 media hold. An endless body stops here.
inline constexpr std::uint64_t kMaxDownloadBytes = std::uint64_t{4} << 30;

// Downloads one page (one top-level document) may start: no one clicks 500 saves on one page;
// a script that loops stops here.
inline constexpr unsigned kMaxDownloadsPerPage = 500;

// Downloads of one window waiting for the user's Save or Discard at the same time. Each holds
// its server connection open while it waits, and the engine opens at most 6 to one host: 4
// leave the pages' own requests room.
inline constexpr unsigned kMaxWaiting = 4;

enum class DownloadStart {
  Save,    // straight into the Downloads folder
  Ask,     // listed with Save and Discard; nothing is written before Save
  Refuse,  // cancelled, with the reason in its row
};

struct DownloadFacts {
  // The user asked for it: a click (or key) on a link of the top-level document itself, or
  // the shell's own context menu. Anything else (a frame, a script on its own, a redirect of
  // the window elsewhere) is not.
  bool asked_by_user = false;
  unsigned started_on_page = 0;                 // before this one
  unsigned waiting = 0;                         // downloads of the window waiting for an answer
  std::optional<std::uint64_t> announced_size;  // Content-Length, when the server gave one
  std::uint64_t max_bytes = kMaxDownloadBytes;
};

struct DownloadDecision {
  DownloadStart start;
  std::string reason;  // the row's text when refused
};

DownloadDecision decide_download(const DownloadFacts& facts);

// Whether a download's address belongs to the page's own origin (a blob: address to the origin
// that made it); never for opaque origins (data:, sandboxed documents).
bool of_page_origin(std::string_view download_url, std::string_view page_url);

// The row's text when a download outgrows max_bytes: "Stopped: larger than 4 GiB".
std::string too_large_text(std::uint64_t max_bytes);

}  // namespace qm::shell::core
