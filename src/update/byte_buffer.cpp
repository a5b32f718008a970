#include "update/byte_buffer.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/huge_pages.hpp"

namespace qm::update {

namespace {

constexpr std::size_t kFirstCapacity = std::size_t{64} << 10;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ByteBuffer::~ByteBuffer() {
  std::free(data_);
}

// Doubling keeps the number of growths small. Large blocks are mappings of their own, which
// glibc's realloc moves with mremap: the kernel moves the pages and nothing is copied, and the
// old and new block are never both in memory. Filling fresh memory 4 KiB page by page was most of
// a large download's time, hence the huge-page advice for the whole grown block.
bool ByteBuffer::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return true;
  if (bytes.size() > std::numeric_limits<std::size_t>::max() / 2 - size_) return false;
  const std::size_t needed = size_ + bytes.size();
  if (needed > capacity_) {
    std::size_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_;
    while (capacity < needed) capacity *= 2;
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) return false;
    data_ = static_cast<std::uint8_t*>(grown);
    capacity_ = capacity;
    if (capacity_ >= kHugePage) platform::prefer_huge_pages(data_, capacity_);
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ = needed;
  return true;
}

}  // namespace qm::update
