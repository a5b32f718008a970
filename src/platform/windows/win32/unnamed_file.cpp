/*
 * Implements UnnamedFile on Windows: a hidden, delete-on-close temporary file in a chosen folder,
 * written by appending and read back by offset or through a mapping. Every read and write names
 * its offset in an OVERLAPPED, with size_ as the end of the data, so no shared file pointer is
 * involved. save_as copies the bytes into a new named file. MappedBytes holds a read-only view and
 * unmaps it when destroyed or replaced. Moving either type empties the source.
 */
#include "platform/unnamed_file.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/random_text.hpp"
#include "platform/windows/win32/system_error.hpp"

namespace qm::platform {

namespace {

// The cap of 1 GiB per transfer keeps each count within a DWORD; larger spans are split, so 3 GiB
// goes as three 1 GiB transfers.
constexpr DWORD kLargestTransfer = 1u << 30;

HANDLE as_handle(void* handle) {
  return static_cast<HANDLE>(handle);
}

// Splits the 64-bit offset into the two 32-bit halves OVERLAPPED holds: 0x100000010 gives Offset
// 0x10 and OffsetHigh 1.
OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

}  // namespace

MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

// Its own view is unmapped before it takes the other's, and the self-check keeps a self-move from
// unmapping the view it would keep.
MappedBytes& MappedBytes::operator=(MappedBytes&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) UnmapViewOfFile(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedBytes::~MappedBytes() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
}

// No sharing, so nothing else opens the file while it exists, and delete-on-close, so the
// system removes it however the process ends.
std::expected<UnnamedFile, IoError> UnnamedFile::create(const std::filesystem::path& folder) {
  // Up to eight random names are tried; only a name clash moves on to the next try, and any other
  // error ends at once.
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto text = random_alphanumeric(12);
    if (!text) return std::unexpected(text.error());
    const std::filesystem::path path = folder / (".quillmere-" + *text);
    const HANDLE handle = CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return UnnamedFile(handle);
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      return std::unexpected(windows::io_error_from_code(error));
  }
  // All eight names clashed, so the clash itself is the error reported.
  return std::unexpected(windows::io_error_from_code(ERROR_FILE_EXISTS));
}

UnnamedFile::UnnamedFile(UnnamedFile&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), size_(std::exchange(other.size_, 0)) {}

UnnamedFile& UnnamedFile::operator=(UnnamedFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) CloseHandle(as_handle(handle_));
    handle_ = std::exchange(other.handle_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

UnnamedFile::~UnnamedFile() {
  if (handle_ != nullptr) CloseHandle(as_handle(handle_));
}

// Each write goes at size_, the current end, and size_ grows by what was actually written, so a
// short write resumes where it stopped.
std::expected<void, IoError> UnnamedFile::append(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    OVERLAPPED position = at_offset(size_);
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kLargestTransfer));
    DWORD written = 0;
    if (!WriteFile(as_handle(handle_), bytes.data(), chunk, &written, &position))
      return std::unexpected(windows::last_io_error());
    size_ += written;
    bytes = bytes.subspan(written);
  }
  return {};
}

// Fills into from offset and returns how many bytes were read, which is fewer than into.size()
// only when the end of the file is reached.
std::expected<std::size_t, IoError> UnnamedFile::read_at(std::uint64_t offset,
                                                         std::span<std::uint8_t> into) const {
  std::size_t done = 0;
  while (done < into.size()) {
    OVERLAPPED position = at_offset(offset + done);
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(into.size() - done, kLargestTransfer));
    DWORD got = 0;
    if (!ReadFile(as_handle(handle_), into.data() + done, chunk, &got, &position)) {
      // Reaching the end of the file is not an error; the bytes read so far are returned.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return std::unexpected(windows::last_io_error());
    }
    // A zero-byte read also marks the end; without this check the loop would never finish.
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::expected<MappedBytes, IoError> UnnamedFile::map() const {
  // An empty file gives an empty MappedBytes, since CreateFileMappingW cannot map a file of zero
  // length.
  if (size_ == 0) return MappedBytes{};
  const HANDLE mapping =
      CreateFileMappingW(as_handle(handle_), nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return std::unexpected(windows::last_io_error());
  void* data = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size_));
  // The error is captured before CloseHandle, which could change the thread's last error.
  const IoError error = data == nullptr ? windows::last_io_error() : IoError{};
  CloseHandle(mapping);  // the view keeps the mapping alive
  if (data == nullptr) return std::unexpected(error);
  return MappedBytes(data, static_cast<std::size_t>(size_));
}

// A file that is to be deleted on close can take no second name, so the bytes are copied.
std::expected<void, IoError> UnnamedFile::save_as(const std::filesystem::path& path) const {
  // CREATE_NEW fails if path already exists, so an existing file is never overwritten; the DELETE
  // access is what the disposition call below needs.
  const HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return std::unexpected(windows::last_io_error());
  std::expected<void, IoError> copied;
  std::vector<std::uint8_t> buffer(256 * 1024);
  // Copies in 256 KiB pieces up to size_, and stops at the first failure, which copied then holds.
  for (std::uint64_t offset = 0; copied && offset < size_;) {
    auto got = read_at(offset, buffer);
    if (!got) {
      copied = std::unexpected(got.error());
    } else if (*got == 0) {
      copied = std::unexpected(windows::io_error_from_code(ERROR_HANDLE_EOF));  // the file shrank
    } else {
      DWORD written = 0;
      if (!WriteFile(out, buffer.data(), static_cast<DWORD>(*got), &written, nullptr) ||
          written != *got) {
        copied = std::unexpected(windows::last_io_error());
      }
      offset += *got;
    }
  }
  // The flush happens only on success, so the named file is complete on disk before it is reported
  // as saved.
  if (copied && !FlushFileBuffers(out)) copied = std::unexpected(windows::last_io_error());
  if (!copied) {
    // A partial copy is not left behind under the installer's name.
    FILE_DISPOSITION_INFO dispose{TRUE};
    // The deletion takes effect when out is closed below.
    SetFileInformationByHandle(out, FileDispositionInfo, &dispose, sizeof dispose);
  }
  // A close failure counts only if nothing failed before it, so the first error is the one
  // returned.
  if (!CloseHandle(out) && copied) copied = std::unexpected(windows::last_io_error());
  return copied;
}

}  // namespace qm::platform
