#pragma once
// Large files for sign and verify, read in pieces: the BLAKE2b-512 digest a prehashed signature
// covers, and a mapped view for a legacy signature, which covers the bytes themselves.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace qm::tool {

// The file's digest, hashed on a second thread while the next piece is read.
std::expected<std::array<std::uint8_t, 64>, std::string> digest_of_file(const std::string& path);

// A file's bytes mapped read-only for the life of the object.
class MappedFile {
 public:
  static std::expected<MappedFile, std::string> open(const std::string& path);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile();
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace qm::tool
