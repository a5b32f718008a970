/*
 * Checks encode_base64 and decode_base64: round trips of fixed vectors, the exact error texts the
 * decoder gives for input it refuses, and agreement with the system base64 command on random
 * bytes.
 */
#include "web/base64.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace qm::web {
namespace {

// Decoded bytes as a string, so they compare directly with the cases' byte strings.
std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFF\xFE", "//4="},
      {"\xFB\xFF", "+/8="},
      {std::string("\0\0\0", 3), "AAAA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_base64(c.bytes), c.text);
    auto decoded = decode_base64(c.text);
    ASSERT_TRUE(decoded) << c.text << ": " << decoded.error();
    EXPECT_EQ(text_of(*decoded), c.bytes);
  }
}

// The decoder wants padding to a multiple of four, no whitespace, no '-' or '_', and '=' only at
// the end; messages give the offending byte's value and its offset. A last symbol whose unused low
// bits are not zero is refused too: in Zh==, 'h' carries bits that Zg== would not.
TEST(Base64, RefusesNonCanonicalInputWithTheDecoderTexts) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"Zg", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zm8", "Invalid padding"},
      {"Zm9vYg", "Invalid padding"},
      {"Z", "Invalid input length: 1"},
      {"Zm9vY", "Invalid input length: 5"},
      {"Zg==\n", "Invalid symbol 10, offset 4."},
      {"Zm9v\n", "Invalid symbol 10, offset 4."},
      {"Zm9v\r\n", "Invalid symbol 13, offset 4."},
      {"Zm!v", "Invalid symbol 33, offset 2."},
      {"Zm9v Zm9v", "Invalid symbol 32, offset 4."},
      {"Zm9v-_==", "Invalid symbol 45, offset 4."},
      {"Zm9v\xC3\xA9", "Invalid symbol 195, offset 4."},
      {"=", "Invalid symbol 61, offset 0."},
      {"====", "Invalid symbol 61, offset 0."},
      {"Z===", "Invalid symbol 61, offset 1."},
      {"Zg=a", "Invalid symbol 61, offset 2."},
      {"Zm9vYg===", "Invalid symbol 61, offset 6."},
      {"Zg==Z", "Invalid symbol 61, offset 2."},
      {"QQ==QQ==", "Invalid symbol 61, offset 2."},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Zm9vZh==", "Invalid last symbol 104, offset 5."},
      {"Zm9vZm9=", "Invalid last symbol 57, offset 6."},
  };
  for (const auto& c : cases) {
    auto decoded = decode_base64(c.text);
    ASSERT_FALSE(decoded) << c.text;
    EXPECT_EQ(decoded.error(), c.message) << c.text;
  }
}

// The system's base64 tool is the peer: same text for random bytes of every tail length.
TEST(Base64, AgreesWithTheSystemTool) {
  // A fixed seed keeps the bytes the same on every run, and lengths 0 to 47 cover each remainder
  // modulo 3 many times; -w0 keeps the tool from wrapping lines, so its output has no newline for
  // the decoder to refuse.
  std::mt19937 random(7);
  for (std::size_t length = 0; length < 48; ++length) {
    std::string bytes(length, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    char path[] = "/tmp/qm-base64-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* file = fdopen(fd, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    std::string command = std::string("base64 -w0 ") + path;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string peer;
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) peer.append(buffer, n);
    // A non-zero exit status from the tool fails the test before its output is compared.
    ASSERT_EQ(pclose(pipe), 0);
    std::remove(path);

    EXPECT_EQ(encode_base64(bytes), peer) << length;
    auto decoded = decode_base64(peer);
    ASSERT_TRUE(decoded) << peer;
    EXPECT_EQ(text_of(*decoded), bytes) << length;
  }
}

}  // namespace
}  // namespace qm::web
