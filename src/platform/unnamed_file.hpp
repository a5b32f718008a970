#pragma once
// A file with no name: bytes kept on disk instead of in memory, which the system removes when the
// last descriptor closes, however the process ends. The bytes get a name only when they are
// handed on, as a link where the file system allows it, else as a copy made by the kernel.
// Windows has no unnamed files: there it has a random name, is open to no other handle, and the
// system deletes it when its handle closes; it is handed on as a copy.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "platform/io_error.hpp"

namespace qm::platform {

// A read-only view of a file's bytes, unmapped at destruction.
class MappedBytes {
 public:
  MappedBytes() = default;
  MappedBytes(MappedBytes&& other) noexcept;
  MappedBytes& operator=(MappedBytes&& other) noexcept;
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;
  ~MappedBytes();

  std::span<const std::uint8_t> bytes() const {
    return {static_cast<const std::uint8_t*>(data_), size_};
  }

 private:
  friend class UnnamedFile;
  MappedBytes(void* data, std::size_t size) : data_(data), size_(size) {}
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

class UnnamedFile {
 public:
  // A new, empty file in folder, readable and writable by the user only.
  static std::expected<UnnamedFile, IoError> create(const std::filesystem::path& folder);

  UnnamedFile(UnnamedFile&& other) noexcept;
  UnnamedFile& operator=(UnnamedFile&& other) noexcept;
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;
  ~UnnamedFile();

  // Appends all of bytes; on failure the file may hold part of them.
  std::expected<void, IoError> append(std::span<const std::uint8_t> bytes);
  std::uint64_t size() const { return size_; }

  // Up to into.size() bytes from offset: fewer only at the end of the file.
  std::expected<std::size_t, IoError> read_at(std::uint64_t offset,
                                              std::span<std::uint8_t> into) const;
  std::expected<MappedBytes, IoError> map() const;

  // A new file at path (which must not exist) with these bytes, flushed to disk.
  std::expected<void, IoError> save_as(const std::filesystem::path& path) const;

 private:
#ifdef _WIN32
  // A HANDLE opened with FILE_FLAG_DELETE_ON_CLOSE and shared with no one.
  explicit UnnamedFile(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
#else
  UnnamedFile(int fd, bool linkable) : fd_(fd), linkable_(linkable) {}
  int fd_ = -1;
  bool linkable_ = false;  // made with O_TMPFILE, so a name can be linked to it
#endif
  std::uint64_t size_ = 0;
};

}  // namespace qm::platform
