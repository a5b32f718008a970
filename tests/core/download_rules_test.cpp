// What a page may download without asking: only what the user asked for from the page itself
// goes straight to disk, and no page outgrows the size and count limits.
#include <gtest/gtest.h>

#include "shell/core/download_rules.hpp"

namespace qm::shell::core {
namespace {

// Each case sets four facts and the start it must lead to. A download the user asked for is saved
// unless a page count or size limit is hit. One not asked for is put to the user, or refused once
// kMaxWaiting others are already waiting. Every limit is tried both at its edge and one past it,
// so an off-by-one in any comparison fails a case.
TEST(DownloadRules, OnlyTheUsersOwnDownloadsSkipTheQuestion) {
  struct Case {
    const char* what;
    DownloadFacts facts;
    DownloadStart start;
  };
  // Arguments run asked, started, waiting, size. An empty optional means the page announced no
  // size, and such cases must never be refused for size.
  const auto facts = [](bool asked, unsigned started, unsigned waiting,
                        std::optional<std::uint64_t> size) {
    DownloadFacts f;
    f.asked_by_user = asked;
    f.started_on_page = started;
    f.waiting = waiting;
    f.announced_size = size;
    return f;
  };
  const Case cases[] = {
      {"a click on the page", facts(true, 0, 0, 1000), DownloadStart::Save},
      {"no user action", facts(false, 0, 0, 1000), DownloadStart::Ask},
      {"no user action, size unknown", facts(false, 0, 0, {}), DownloadStart::Ask},
      {"the last one waiting", facts(false, 0, kMaxWaiting - 1, {}), DownloadStart::Ask},
      {"too many waiting", facts(false, 0, kMaxWaiting, {}), DownloadStart::Refuse},
      {"waiting ones do not hold up clicks", facts(true, 0, kMaxWaiting, {}), DownloadStart::Save},
      {"the page's last download", facts(true, kMaxDownloadsPerPage - 1, 0, {}),
       DownloadStart::Save},
      {"one more than a page may", facts(true, kMaxDownloadsPerPage, 0, {}), DownloadStart::Refuse},
      {"at the size limit", facts(true, 0, 0, kMaxDownloadBytes), DownloadStart::Save},
      {"announced past the size limit", facts(true, 0, 0, kMaxDownloadBytes + 1),
       DownloadStart::Refuse},
  };
  // The reason text must be present exactly when the download is refused, and empty for Save and
  // Ask.
  for (const auto& c : cases) {
    const DownloadDecision d = decide_download(c.facts);
    EXPECT_EQ(d.start, c.start) << c.what;
    EXPECT_EQ(d.reason.empty(), c.start != DownloadStart::Refuse) << c.what;
  }
  // The refusal text states the limit itself, here kMaxDownloadBytes written as 4 GiB, not the
  // size the page announced.
  EXPECT_EQ(decide_download(facts(true, 0, 0, kMaxDownloadBytes + 1)).reason,
            "Stopped: larger than 4 GiB, the most a download may be");
  // 8 << 20 is 8 × 1,048,576 bytes and is written as 8 MiB, while 1000 is not a whole number of
  // KiB and stays in bytes.
  EXPECT_EQ(too_large_text(8 << 20), "Stopped: larger than 8 MiB, the most a download may be");
  EXPECT_EQ(too_large_text(1000), "Stopped: larger than 1000 bytes, the most a download may be");
}

// The scheme, host and port must all match. A blob address is judged by the origin written inside
// it. Opaque origins such as blob:null, data: and about: never count as the page's own, even when
// both texts are identical. A page address that does not parse matches nothing.
TEST(DownloadRules, AddressesOfThePagesOwnOrigin) {
  struct Case {
    const char* download;
    const char* page;
    bool own;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/file.bin", "http://127.0.0.1:8080/app?desktop=1", true},
      {"blob:http://127.0.0.1:8080/1f0e-22", "http://127.0.0.1:8080/", true},
      {"http://127.0.0.1:8081/file.bin", "http://127.0.0.1:8080/", false},
      {"blob:http://127.0.0.1:8081/1f0e-22", "http://127.0.0.1:8080/", false},
      {"https://127.0.0.1:8080/file.bin", "http://127.0.0.1:8080/", false},
      {"blob:null/1f0e-22", "http://127.0.0.1:8080/", false},
      {"data:text/plain,x", "data:text/html,y", false},
      {"about:blank", "about:blank", false},
      {"http://127.0.0.1:8080/", "not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(of_page_origin(c.download, c.page), c.own) << c.download;
}

}  // namespace
}  // namespace qm::shell::core
