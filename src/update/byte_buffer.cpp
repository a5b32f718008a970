/*
 * Keeps bytes in a block obtained from the platform's large-block calls. The block starts at
 * kLargeBlockUnit, doubles as it grows, and is released with the capacity it was obtained with.
 * Moving the buffer hands over the pointer, size and capacity and leaves the source empty, so only
 * one object ever frees a block.
 */
#include "update/byte_buffer.hpp"

#include <cstring>
#include <limits>
#include <utility>

#include "platform/large_block.hpp"

namespace qm::update {

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    // The block held so far is released before the other buffer's block is taken.
    platform::free_large_block(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() {
  platform::free_large_block(data_, capacity_);
}

// Doubling keeps the number of growths small; each moves pages and copies nothing.
bool ByteBuffer::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return true;
  // Keeping size_ plus the new bytes at most half of SIZE_MAX means the doubling below cannot
  // wrap.
  if (bytes.size() > std::numeric_limits<std::size_t>::max() / 2 - size_) return false;
  const std::size_t needed = size_ + bytes.size();
  if (needed > capacity_) {
    // Starting empty with a unit of U, appending 3U bytes grows the capacity from U to 2U to 4U.
    std::size_t capacity = capacity_ == 0 ? platform::kLargeBlockUnit : capacity_;
    while (capacity < needed) capacity *= 2;
    void* grown = platform::grow_large_block(data_, capacity_, capacity);
    // On failure data_, size_ and capacity_ are left as they were.
    if (grown == nullptr) return false;
    data_ = static_cast<std::uint8_t*>(grown);
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ = needed;
  return true;
}

}  // namespace qm::update
