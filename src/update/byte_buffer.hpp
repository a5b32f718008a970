#pragma once
// A growing block of bytes that is moved, never copied: the installer of an update is held whole
// in memory, and at a few hundred MiB a second copy, or the old and new block side by side while
// a std::vector grows, is more than the memory the download itself needs.
#include <cstddef>
#include <cstdint>
#include <span>

namespace qm::update {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();

  // False when the memory for the bytes could not be had; the buffer is unchanged then.
  [[nodiscard]] bool append(std::span<const std::uint8_t> bytes);

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const std::uint8_t* begin() const { return data_; }
  const std::uint8_t* end() const { return data_ + size_; }
  std::span<const std::uint8_t> span() const { return {data_, size_}; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace qm::update
