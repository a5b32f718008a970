/*
 * Reads a file for signing and checking in two ways: digest_of_file streams it through a
 * PrehashPipeline, reading each piece straight into the space the pipeline offers and reporting
 * how much was filled before asking again, then returns finish(); MappedFile maps the whole file
 * read-only and unmaps it when destroyed. Every failure comes back as "cannot read <path>:
 * <reason>".
 */
#include "tool/file_digest.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "signature/prehash_pipeline.hpp"

namespace qm::tool {

namespace {

std::string cannot_read(const std::string& path, int error) {
  return "cannot read " + path + ": " + std::strerror(error);
}

// Closes the descriptor on every return, errors included; a mapping stays valid after its
// descriptor is closed.
struct Closer {
  int fd;
  ~Closer() { ::close(fd); }
};

}  // namespace

std::expected<std::array<std::uint8_t, 64>, std::string> digest_of_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(cannot_read(path, errno));
  Closer closer{fd};
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  signature::PrehashPipeline hash;
  for (;;) {
    const std::span<std::uint8_t> room = hash.space();
    const ssize_t n = ::read(fd, room.data(), room.size());
    // A read interrupted by a signal is retried rather than reported as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(cannot_read(path, errno));
    if (n == 0) break;
    hash.filled(static_cast<std::size_t>(n));
  }
  return hash.finish();
}

std::expected<MappedFile, std::string> MappedFile::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(cannot_read(path, errno));
  Closer closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(cannot_read(path, errno));
  if (!S_ISREG(info.st_mode)) return std::unexpected(cannot_read(path, EINVAL));
  const auto size = static_cast<std::size_t>(info.st_size);
  // mmap refuses a length of zero, so an empty file gets a null view, which the destructor leaves
  // alone.
  if (size == 0) return MappedFile(nullptr, 0);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) return std::unexpected(cannot_read(path, errno));
  ::madvise(data, size, MADV_SEQUENTIAL);
  return MappedFile(static_cast<const std::uint8_t*>(data), size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

}  // namespace qm::tool
