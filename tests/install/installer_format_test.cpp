/*
 * Checks that recognise_installer maps the leading bytes of a file to an installer format, and
 * that every refused input fails with one fixed error text. Each case pairs bytes with the
 * expected format, or with none when the bytes must be refused.
 */
#include "update/installer_format.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qm::update {
namespace {

// Copies the characters of text into a byte vector, which is the form recognise_installer takes.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

struct KindCase {
  std::string bytes;
  std::optional<InstallerFormat> format;  // none: refused
};

TEST(InstallerFormat, RecognisesKindsInTableOrder) {
  using namespace std::string_literals;
  // The s suffix keeps embedded zero bytes and the bytes after them in the string; without it, the
  // string built from "MZ\x90\x00\x03" would end at the zero. The "\x7F" "ELF" literal is split
  // because a hex escape would otherwise swallow the E. The empty and one-byte inputs show that
  // input too short to match is refused rather than read past its end.
  const std::vector<KindCase> cases{
      {"PK\x03\x04"s, InstallerFormat::zip},
      {"PK\x05\x06"s, InstallerFormat::zip},
      {"PK\x07\x08"s, InstallerFormat::zip},
      {"PK00PK\x03\x04"s, InstallerFormat::zip},
      {"PK\x03"s, std::nullopt},
      {"PK00PK\x05\x06"s, std::nullopt},
      {"MZ"s, InstallerFormat::nsis},
      {"MZ\x90\x00\x03"s, InstallerFormat::nsis},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest"s, InstallerFormat::msi},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A"s, std::nullopt},
      {"!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n"s,
       InstallerFormat::deb},
      {"!<arch>\ncontrol.tar.gz"s, std::nullopt},
      {"M"s, std::nullopt},
      {""s, std::nullopt},
      {"\x7F"
       "ELF"s,
       std::nullopt},
  };
  for (const KindCase& c : cases) {
    const auto bytes = bytes_of(c.bytes);
    auto got = recognise_installer(bytes);
    // Only the refusal branch reads the error, because the expected value holds an error string
    // only on failure.
    if (c.format) {
      ASSERT_TRUE(got) << c.bytes;
      EXPECT_EQ(*got, *c.format) << c.bytes;
    } else {
      ASSERT_FALSE(got) << c.bytes;
      EXPECT_EQ(got.error(), "invalid updater binary format");
    }
  }
}

}  // namespace
}  // namespace qm::update
