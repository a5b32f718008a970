/*
 * Hashes on a ring of kPieces preallocated pieces. The caller fills pieces_[filling_], and
 * hand_over passes each piece to the hasher thread, which takes pieces in the same order. free_
 * counts pieces the filler may move on to, and ready_ counts pieces waiting to be hashed. A piece
 * flagged last stops the thread. finish() hands over any partial piece, sends that end marker,
 * joins the thread and reads the digest.
 */
#include "signature/prehash_pipeline.hpp"

#include <algorithm>
#include <cstring>

namespace qm::signature {

PrehashPipeline::PrehashPipeline() {
  // The buffers are left uninitialised; only the first length bytes of each are ever hashed.
  for (Piece& p : pieces_) p.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kPieceSize);
  hasher_ = std::jthread([this] { hash_pieces(); });
}

PrehashPipeline::~PrehashPipeline() {
  // Without this, the hasher would wait on ready_ forever and the jthread's join would never
  // return.
  if (!finished_) finish();
}

void PrehashPipeline::hash_pieces() {
  for (std::size_t i = 0;; i = (i + 1) % kPieces) {
    ready_.acquire();
    const Piece& p = pieces_[i];
    // The end marker carries no bytes; returning here lets finish() join.
    if (p.last) return;
    hash_.update(std::span(p.bytes.get(), p.length));
    free_.release();
  }
}

void PrehashPipeline::hand_over() {
  ready_.release();
  filling_ = (filling_ + 1) % kPieces;
  // Blocks until the hasher has finished with the piece about to be reused.
  free_.acquire();
  pieces_[filling_].length = 0;
  pieces_[filling_].last = false;
}

std::span<std::uint8_t> PrehashPipeline::space() {
  Piece& p = pieces_[filling_];
  return {p.bytes.get() + p.length, kPieceSize - p.length};
}

void PrehashPipeline::filled(std::size_t n) {
  Piece& p = pieces_[filling_];
  p.length += n;
  if (p.length == kPieceSize) hand_over();
}

void PrehashPipeline::update(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::span<std::uint8_t> room = space();
    const std::size_t n = std::min(room.size(), bytes.size());
    std::memcpy(room.data(), bytes.data(), n);
    filled(n);
    bytes = bytes.subspan(n);
  }
}

std::array<std::uint8_t, 64> PrehashPipeline::finish() {
  if (finished_) return digest_;
  finished_ = true;
  // A piece that filled up was already handed over by filled(), so the end marker goes in a fresh
  // piece.
  if (pieces_[filling_].length > 0) hand_over();
  pieces_[filling_].last = true;
  ready_.release();
  hasher_.join();
  digest_ = hash_.finish();
  return digest_;
}

}  // namespace qm::signature
