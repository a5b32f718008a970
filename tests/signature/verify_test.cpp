// Update signatures: minisign files made by the real minisign program verify; every kind of
// damage gets its own text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "signature/keys.hpp"
#include "signature/prehash_pipeline.hpp"
#include "signature/verify.hpp"
#include "web/base64.hpp"

namespace qm::signature {
namespace {

// Reads the whole file in binary mode, so line endings arrive untranslated.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Views the string's bytes without copying; the span is valid only while the string lives.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Signs with the minisign program, with the committed test-only key.
class MinisignSigned : public ::testing::Test {
 protected:
  // Runs once for the suite: makes a fresh temporary folder, writes the installer bytes there, and
  // signs them twice with the minisign program, once in its default prehashed mode and once with
  // -l for a legacy signature. The folder name, data and public key are kept in heap strings for
  // the whole suite.
  static void SetUpTestSuite() {
    dir_ = new std::string(::testing::TempDir() + "/qm-sig-XXXXXX");
    // mkdtemp replaces the XXXXXX in place, so dir_ ends up naming the folder it made.
    ASSERT_NE(mkdtemp(dir_->data()), nullptr);
    // The explicit length 18 covers the 15 characters of text and the three raw bytes after them.
    data_ = new std::string("installer bytes\x01\x02\xff", 18);
    std::ofstream(*dir_ + "/inst.bin", std::ios::binary) << *data_;
    const std::string key = std::string(QM_DATA_DIR) + "/../keys/test-update.key";
    for (auto [flag, out] : {std::pair{"", "prehashed"}, std::pair{"-l", "legacy"}}) {
      std::string cmd = "minisign -S " + std::string(flag) + " -s " + key + " -m " + *dir_ +
                        "/inst.bin -x " + *dir_ + "/" + out +
                        ".minisig -t 'made in a test' >/dev/null";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    pub_ = new std::string(slurp(std::string(QM_DATA_DIR) + "/../keys/test-update.pub"));
  }
  static std::string b64(const std::string& s) { return web::encode_base64(s); }
  static std::string sig(const char* name) { return slurp(*dir_ + "/" + name + ".minisig"); }
  static inline std::string* dir_;
  static inline std::string* data_;
  static inline std::string* pub_;
};

TEST_F(MinisignSigned, PrehashedAndLegacySignaturesVerify) {
  EXPECT_TRUE(verify_installer_signature(bytes_of(*data_), b64(sig("prehashed")), b64(*pub_)));
  EXPECT_TRUE(verify_installer_signature(bytes_of(*data_), b64(sig("legacy")), b64(*pub_)));
  // Carriage returns before line feeds make no difference.
  std::string crlf;
  for (char c : sig("prehashed")) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(verify_installer_signature(bytes_of(*data_), b64(crlf), b64(*pub_)));
}

// Hashing in pieces and checking the digest decides as the check of the whole bytes does.
TEST_F(MinisignSigned, DigestInPiecesVerifiesAsTheBytesDo) {
  // Feeds the bytes five at a time, so the digest must not depend on how the input is split.
  auto digest_of = [](const std::string& data) {
    Prehash hash;
    for (std::size_t at = 0; at < data.size(); at += 5) hash.update(bytes_of(data.substr(at, 5)));
    return hash.finish();
  };
  std::string tampered = *data_;
  tampered[0] ^= 1;
  auto check = read_installer_check(b64(sig("prehashed")), b64(*pub_));
  // Only a prehashed signature is checked through a digest; the assert guards that the file read
  // is of that kind.
  ASSERT_TRUE(check && check->sig.prehashed());
  EXPECT_TRUE(verify_prehashed(digest_of(*data_), check->sig, check->key));
  EXPECT_EQ(verify_prehashed(digest_of(tampered), check->sig, check->key).error(),
            "The signature verification failed");
  // A legacy signature covers the bytes, not a digest.
  auto legacy = read_installer_check(b64(sig("legacy")), b64(*pub_));
  ASSERT_TRUE(legacy && !legacy->sig.prehashed());
  EXPECT_EQ(verify_prehashed(digest_of(*data_), legacy->sig, legacy->key).error(),
            "The signature verification failed");
}

// The pipeline's digest is BLAKE2b-512 of what it was fed, whatever the piece boundaries: sizes
// around a piece and past all pieces in flight, fed through update() and through space().
TEST(PrehashPipelineDigest, EqualsTheDigestOfTheWholeBytes) {
  constexpr std::size_t piece = PrehashPipeline::kPieceSize;
  const std::size_t sizes[] = {0,     1,         piece - 1,
                               piece, piece + 1, PrehashPipeline::kPieces * piece * 2 + 3};
  std::string data;
  // A fixed, repeatable fill long enough for the largest size; each case uses a prefix of it.
  for (std::size_t i = 0; i < sizes[5]; ++i) data += static_cast<char>((i * 7919) >> 5);
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    const auto whole = bytes_of(data).first(size);
    Prehash one_go;
    one_go.update(whole);
    const auto expected = one_go.finish();
    PrehashPipeline fed;
    // Fed through update in chunks of at most 65521 bytes, unlike the single call above.
    for (std::size_t at = 0; at < size; at += 65521)
      fed.update(whole.subspan(at, std::min<std::size_t>(65521, size - at)));
    EXPECT_EQ(fed.finish(), expected);
    PrehashPipeline filled;
    for (std::size_t at = 0; at < size;) {
      // space() gives room to write into and filled(n) accepts the n bytes written; the 300000 cap
      // means one round may use only part of the room.
      auto room = filled.space();
      const std::size_t n = std::min({room.size(), size - at, std::size_t{300000}});
      std::copy_n(whole.begin() + static_cast<std::ptrdiff_t>(at), n, room.begin());
      filled.filled(n);
      at += n;
    }
    EXPECT_EQ(filled.finish(), expected);
  }
  PrehashPipeline abandoned;  // never finished: its thread still ends
  abandoned.update(bytes_of(data));
}

// Each case changes one thing in valid data, a prehashed signature or the public key, and expects
// its exact error text.
TEST_F(MinisignSigned, EveryDamageHasItsText) {
  const std::string good = sig("prehashed");
  auto lines = split_lines(good);
  auto with_line = [&](std::size_t n, std::string text) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
      out += (i == n ? text : std::string(lines[i])) + "\n";
    return out;
  };
  // In minisign's layout this decoded line holds two algorithm bytes, eight key id bytes, then the
  // 64-byte signature, so byte 1 lies in the algorithm, byte 2 in the key id and byte 40 in the
  // signature.
  auto raw2 = *web::decode_base64(lines[1]);
  auto flip = [](std::vector<std::uint8_t> v, std::size_t at) {
    v[at] ^= 1;
    return web::encode_base64(v);
  };
  auto raw2_alg = raw2;
  raw2_alg[1] = 'X';
  // The decoded public key line, cut by one byte for the short-key case.
  auto key_raw = *web::decode_base64(split_lines(*pub_)[1]);

  const std::string failed = "The signature verification failed";
  const std::string invalid = "Invalid encoding in minisign data";
  std::string tampered = *data_;
  tampered[0] ^= 1;
  struct Case {
    const char* what;
    std::string data, sig, key, expected;
  };
  // The outer base64 and UTF-8 layers report their own texts, damage that stops parsing gives the
  // invalid-encoding text, and a change that still parses gives the failed text, except a changed
  // key id or algorithm.
  const Case cases[] = {
      {"an installer byte", tampered, b64(good), b64(*pub_), failed},
      {"the trusted comment", *data_, b64(with_line(2, "trusted comment: made elsewhere")),
       b64(*pub_), failed},
      {"the key id", *data_, b64(with_line(1, flip(raw2, 2))), b64(*pub_),
       "The signature was created with a different key than the one provided"},
      {"the signature", *data_, b64(with_line(1, flip(raw2, 40))), b64(*pub_), failed},
      {"the global signature", *data_, b64(with_line(3, flip(*web::decode_base64(lines[3]), 5))),
       b64(*pub_), failed},
      {"the algorithm", *data_, b64(with_line(1, web::encode_base64(raw2_alg))), b64(*pub_),
       "This signature algorithm is not supported by this implementation"},
      {"no trusted comment prefix", *data_, b64(with_line(2, "comment: x")), b64(*pub_), invalid},
      {"base64 damage in line 2", *data_,
       b64(with_line(1, "RW*" + std::string(lines[1].substr(3)))), b64(*pub_), invalid},
      {"a short file", *data_, b64(std::string(lines[0]) + "\n" + std::string(lines[1]) + "\n"),
       b64(*pub_), invalid},
      {"outer base64", *data_, "*" + b64(good).substr(1), b64(*pub_),
       "Invalid symbol 42, offset 0."},
      {"a non-UTF-8 signature", *data_, "/w==", b64(*pub_),
       "The signature /w== could not be decoded, please check if it is a valid base64 string. "
       "The signature must be the contents of the `.sig` file generated by the packaging tool, "
       "as a string."},
      {"a short key", *data_, b64(good),
       b64("c\n" + web::encode_base64(std::vector(key_raw.begin(), key_raw.end() - 1))), invalid},
      {"an empty installer", "", b64(good), b64(*pub_), failed},
  };
  for (const auto& c : cases) {
    auto r = verify_installer_signature(bytes_of(c.data), c.sig, c.key);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error(), c.expected) << c.what;
  }
}

// Keys and signatures written by this code verify the way minisign ones do, and a secret key
// written without a password reads back as unencrypted with the same key and key id.
TEST(Signing, OurSignaturesAndKeysRoundTrip) {
  auto kp = generate_key_pair();
  const std::string data = "payload";
  auto sig = sign_prehashed(bytes_of(data), kp.secret_key, "comment");
  auto text = write_signature(sig, "signature from minisign secret key");
  auto pub = write_public_key(kp.public_key);
  EXPECT_TRUE(verify_installer_signature(bytes_of(data), web::encode_base64(text),
                                         web::encode_base64(pub)));
  auto plain = write_secret_key(kp.secret_key, std::nullopt);
  EXPECT_FALSE(*secret_key_is_encrypted(plain));
  auto back = read_secret_key(plain, std::nullopt);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->key, kp.secret_key.key);
  EXPECT_EQ(back->key_id, kp.secret_key.key_id);
}

}  // namespace
}  // namespace qm::signature
