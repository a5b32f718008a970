/*
 * Linux UnnamedFile. create first tries O_TMPFILE, which makes a file with no directory entry;
 * where the file system refuses, it opens a random name exclusively and unlinks it at once. append
 * writes the bytes and counts them in size_, which read_at, map and save_as rely on. save_as links
 * an O_TMPFILE file into place through /proc/self/fd, and otherwise has the kernel copy the bytes
 * into a newly created file. MappedBytes owns one mmap and unmaps it when destroyed or replaced by
 * a move.
 */
#include "platform/unnamed_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/random_text.hpp"

namespace qm::platform {

namespace {

IoError last_error() {
  return io_error_from_errno(errno);
}

// Twelve characters nobody can guess ahead of time.
std::expected<std::string, IoError> random_name() {
  auto text = random_alphanumeric(12);
  if (!text) return std::unexpected(text.error());
  // The leading dot keeps the name out of default directory listings.
  return ".quillmere-" + *text;
}

// For file systems without O_TMPFILE: a fresh name, removed as soon as the file is open.
std::expected<int, IoError> create_and_unlink(const std::filesystem::path& folder) {
  // Only a name collision leads to another attempt; after eight collisions the result is EEXIST.
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto name = random_name();
    if (!name) return std::unexpected(name.error());
    const auto path = folder / *name;
    // O_EXCL with O_NOFOLLOW fails on any existing entry, a symbolic link included, so only a file
    // created by this call is ever opened.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // The name goes at once; errno is read before close, which could change it.
      if (::unlink(path.c_str()) != 0) {
        const IoError error = last_error();
        ::close(fd);
        return std::unexpected(error);
      }
      return fd;
    }
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  return std::unexpected(io_error_from_errno(EEXIST));
}

// The kernel copies from file to file; no byte passes through this process.
std::expected<void, IoError> copy_all(int from, int to, std::uint64_t size) {
  loff_t offset = 0;
  bool ranges = true;
  // Each call copies at most 1 GiB (1 << 30), so a 3 GiB file takes at least three calls. Both
  // calls advance offset, and the destination's own file position moves with each write.
  while (static_cast<std::uint64_t>(offset) < size) {
    const std::size_t left = static_cast<std::size_t>(
        std::min<std::uint64_t>(size - static_cast<std::uint64_t>(offset), std::size_t{1} << 30));
    ssize_t n = ranges ? ::copy_file_range(from, &offset, to, nullptr, left, 0)
                       : ::sendfile(to, from, &offset, left);
    // A failed call leaves offset where it was, so continue retries the same chunk, now with
    // sendfile.
    if (n < 0 && ranges &&
        (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      ranges = false;  // across file systems some kernels refuse copy_file_range
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(last_error());
    // A return of 0 before size is reached means the source ran out early.
    if (n == 0) return std::unexpected(io_error_from_errno(EIO));  // the file shrank
  }
  return {};
}

}  // namespace

MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedBytes& MappedBytes::operator=(MappedBytes&& other) noexcept {
  // Without the self-move check, the object would unmap its own mapping and keep a dangling
  // pointer.
  if (this != &other) {
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedBytes::~MappedBytes() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

std::expected<UnnamedFile, IoError> UnnamedFile::create(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // true records an O_TMPFILE file, which save_as may link to a name.
  if (fd >= 0) return UnnamedFile(fd, true);
  // EOPNOTSUPP means the file system lacks O_TMPFILE, and EISDIR comes from kernels that do not
  // know the flag; any other error, a missing folder for example, is returned.
  if (errno != EOPNOTSUPP && errno != EISDIR) return std::unexpected(last_error());
  auto named = create_and_unlink(folder);
  if (!named) return std::unexpected(named.error());
  return UnnamedFile(*named, false);
}

UnnamedFile::UnnamedFile(UnnamedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      linkable_(other.linkable_),
      size_(std::exchange(other.size_, 0)) {}

UnnamedFile& UnnamedFile::operator=(UnnamedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    linkable_ = other.linkable_;
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

UnnamedFile::~UnnamedFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, IoError> UnnamedFile::append(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(last_error());
    // size_ grows only by bytes actually written, so after a failure it still matches the file.
    // pread in read_at does not move the file position, so writes always land at the end.
    size_ += static_cast<std::uint64_t>(n);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<std::size_t, IoError> UnnamedFile::read_at(std::uint64_t offset,
                                                         std::span<std::uint8_t> into) const {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t n =
        ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(last_error());
    // End of file: the count so far is returned, shorter than into.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::expected<MappedBytes, IoError> UnnamedFile::map() const {
  // mmap rejects a length of 0, so an empty file gives an empty view instead.
  if (size_ == 0) return MappedBytes{};
  const auto size = static_cast<std::size_t>(size_);
  // The length is size_, the bytes this object appended, not a fresh fstat.
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
  if (data == MAP_FAILED) return std::unexpected(last_error());
  ::madvise(data, size, MADV_SEQUENTIAL);  // advice only: read once, front to back
  return MappedBytes(data, size);
}

std::expected<void, IoError> UnnamedFile::save_as(const std::filesystem::path& path) const {
  if (linkable_) {
    // A file made with O_TMPFILE takes a name through its /proc link.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    // AT_SYMLINK_FOLLOW makes linkat link the open file that the /proc entry points to, not the
    // entry itself; an existing path fails with EEXIST.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      if (::fsync(fd_) != 0) return std::unexpected(last_error());
      return {};
    }
    // A taken name is reported as is; other link failures fall through to the copy.
    if (errno == EEXIST) return std::unexpected(last_error());
    // Another file system (EXDEV) or no /proc: the bytes are copied instead.
  }
  // O_EXCL means an existing path fails here and is never overwritten.
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return std::unexpected(last_error());
  auto copied = copy_all(fd_, out, size_);
  // copied keeps the first failure, whether from the copy, fsync or close.
  if (copied && ::fsync(out) != 0) copied = std::unexpected(last_error());
  if (::close(out) != 0 && copied) copied = std::unexpected(last_error());
  // On any failure the partly written file is removed, so path does not keep half the bytes.
  if (!copied) ::unlink(path.c_str());
  return copied;
}

}  // namespace qm::platform
