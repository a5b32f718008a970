// Names of downloaded files: what a page suggests never leaves the Downloads folder, never
// hides itself and never grows past a file name's limit.
#include <gtest/gtest.h>

#include "shell/core/download_name.hpp"

namespace qm::shell::core {
namespace {

TEST(DownloadName, CleansSuggestedNames) {
  struct Case {
    std::string suggested, cleaned;
  };
  const Case cases[] = {
      {"clip.bin", "clip.bin"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {"/etc/passwd", "_etc_passwd"},
      {"..\\..\\boot.ini", "_.._boot.ini"},
      {".bashrc", "bashrc"},
      {"...", "download"},
      {"", "download"},
      {" . hidden.txt ", "hidden.txt"},
      {std::string("a\0b\x01\x1f\x7f.txt", 10), "ab.txt"},
      {"line\nbreak\r.txt", "linebreak.txt"},
      {"caf\xc3\xa9.png", "caf\xc3\xa9.png"},
      {"bad\xff\xfe.png", "bad.png"},
      {"over\xc0\xaflong.png", "overlong.png"},
      {"c1\xc2\x85.png", "c1.png"},
      {"invoice\xe2\x80\xaetxt.exe", "invoicetxt.exe"},
      {"\xe2\x81\xa6"
       "a\xe2\x80\x8f.png\xe2\x81\xa9",
       "a.png"},
      {"\xe5\x9b\xbe\xe7\x89\x87.jpg", "\xe5\x9b\xbe\xe7\x89\x87.jpg"},
      // A runnable extension is the only one shown: no harmless one stands before it.
      {"invoice.pdf.desktop", "invoice_pdf.desktop"},
      {"invoice.pdf (2).DeskTop", "invoice_pdf (2).DeskTop"},
      {"photo.jpg                 .sh", "photo_jpg                 .sh"},
      {"a.b.c.exe", "a_b_c.exe"},
      {"setup.sh", "setup.sh"},
      {"archive.tar.gz", "archive.tar.gz"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_download_name(c.suggested), c.cleaned) << c.suggested;
}

TEST(DownloadName, LongNamesAreCutOnCharactersKeepingTheExtension) {
  const std::string long_ascii = std::string(300, 'a') + ".mp4";
  std::string cleaned = clean_download_name(long_ascii);
  EXPECT_EQ(cleaned.size(), kMaxDownloadName);
  EXPECT_TRUE(cleaned.ends_with("a.mp4"));

  std::string wide;  // 3-byte characters: the cut never splits one
  for (int i = 0; i < 100; ++i) wide += "\xe5\x9b\xbe";
  cleaned = clean_download_name(wide + ".png");
  EXPECT_LE(cleaned.size(), kMaxDownloadName);
  EXPECT_TRUE(cleaned.ends_with("\xbe.png"));
  EXPECT_EQ((cleaned.size() - 4) % 3, 0u);

  // An over-long "extension" is just part of the name.
  cleaned = clean_download_name("x." + std::string(300, 'b'));
  EXPECT_EQ(cleaned.size(), kMaxDownloadName);
  EXPECT_TRUE(cleaned.starts_with("x.bbb"));
}

TEST(DownloadName, RunnableExtensionsStayAloneWhenLongNamesAreCut) {
  // The cut takes the spaces that pushed ".desktop" out of sight, and the fake extension is
  // shown for what it is.
  EXPECT_EQ(clean_download_name("report.pdf" + std::string(300, ' ') + "x.desktop"),
            "report_pdf.desktop");
  // Numbered alternatives of a cleaned name show one extension too.
  EXPECT_EQ(numbered_download_name(clean_download_name("invoice.pdf.desktop"), 3),
            "invoice_pdf (3).desktop");
}

TEST(DownloadName, NamelessDownloadsAreNamedFromTheAddressOrTheType) {
  struct Case {
    std::string url, type, name;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/file/clip.bin", "application/octet-stream", "clip.bin"},
      {"http://127.0.0.1:8080/export?id=3#top", "text/csv; charset=utf-8", "export.csv"},
      {"http://127.0.0.1:8080/files/", "application/pdf", "files.pdf"},
      {"http://127.0.0.1:8080/%E5%9B%BE%20one.png", "image/png", "\xe5\x9b\xbe one.png"},
      {"http://127.0.0.1:8080/", "IMAGE/JPEG", "download.jpg"},
      {"http://127.0.0.1:8080/", "application/x-unknown", "download"},
      {"data:text/plain,hello", "text/plain", "download.txt"},
      {"blob:http://127.0.0.1:8080/5d1c-44", "application/zip", "download.zip"},
      {"http://127.0.0.1:8080/..%2F..%2Fetc%2Fpasswd", "", "_.._etc_passwd"},
      {"not a url", "text/html", "download.html"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clean_download_name(name_from_address(c.url, c.type)), c.name) << c.url;
  }
}

TEST(DownloadName, NumbersGoBeforeTheExtension) {
  struct Case {
    std::string name;
    unsigned n;
    std::string numbered;
  };
  const Case cases[] = {
      {"clip.bin", 0, "clip.bin"},
      {"clip.bin", 1, "clip (1).bin"},
      {"clip.bin", 12, "clip (12).bin"},
      {"archive.tar.gz", 2, "archive.tar (2).gz"},
      {"README", 3, "README (3)"},
      {"x." + std::string(20, 'e'), 1, "x." + std::string(20, 'e') + " (1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(numbered_download_name(c.name, c.n), c.numbered) << c.name;
}

}  // namespace
}  // namespace qm::shell::core
