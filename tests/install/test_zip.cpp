/*
 * Builds a ZIP archive in memory with libzip and returns its bytes. Entries are added to an
 * archive opened on an empty buffer source, zip_close writes the archive, and the kept buffer is
 * then read back from its start to its end.
 */
#include "test_zip.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <stdexcept>

namespace qm::update::testing {

std::vector<std::uint8_t> make_zip(const std::vector<ZipItem>& items) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  // Keeping the source adds a reference, so the buffer survives zip_close freeing the archive;
  // zip_source_free at the end drops that reference.
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open_from_source");
  for (const ZipItem& item : items) {
    // The entry refers to item.content without copying it, so the items must stay alive until
    // zip_close, which happens within this call.
    zip_source_t* data = zip_source_buffer(archive, item.content.data(), item.content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, item.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error(zip_strerror(archive));
    // The external attributes carry the Unix mode in their upper 16 bits, here a symbolic link
    // with permissions 0777.
    if (item.symlink)
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       (S_IFLNK | 0777u) << 16);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  // The archive's size is found by seeking to the end of the written buffer.
  const zip_int64_t size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  return bytes;
}

}  // namespace qm::update::testing
