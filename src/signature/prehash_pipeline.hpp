#pragma once
// BLAKE2b-512 of bytes fed in pieces, hashed on a thread of its own: whoever reads or receives
// the bytes goes on with the next piece while the last one is hashed, so the digest is ready
// moments after the last byte. At most kPieces pieces of kPieceSize are held: small enough to
// stay in the caches between the two threads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <semaphore>
#include <span>
#include <thread>

#include "signature/verify.hpp"

namespace qm::signature {

class PrehashPipeline {
 public:
  static constexpr std::size_t kPieceSize = std::size_t{1} << 18;
  static constexpr std::size_t kPieces = 4;

  PrehashPipeline();
  ~PrehashPipeline();
  PrehashPipeline(const PrehashPipeline&) = delete;
  PrehashPipeline& operator=(const PrehashPipeline&) = delete;

  // The free part of the piece being filled (never empty); waits while every other piece is
  // still being hashed.
  std::span<std::uint8_t> space();
  // The first n bytes of space() were filled.
  void filled(std::size_t n);
  // Copies bytes in through space() and filled().
  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything fed; call once.
  std::array<std::uint8_t, 64> finish();

 private:
  struct Piece {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t length = 0;
    bool last = false;  // marks the end: the hashing thread stops at it
  };
  void hand_over();
  void hash_pieces();

  std::array<Piece, kPieces> pieces_;
  std::counting_semaphore<kPieces> free_{kPieces - 1};  // the filler holds one from the start
  std::counting_semaphore<kPieces> ready_{0};
  std::size_t filling_ = 0;
  Prehash hash_;
  std::array<std::uint8_t, 64> digest_{};
  bool finished_ = false;
  std::jthread hasher_;  // last: it starts once everything above is in place
};

}  // namespace qm::signature
