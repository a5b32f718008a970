/*
 * Unpacks an in-memory Zip archive into a folder in two passes. plan_entries reads every entry
 * through libzip and refuses the whole archive if unsafe_entry_reason objects to a name, or if an
 * entry is a Unix symbolic link or encrypted. Only then are folders made and files written, in
 * archive order. find_top_level_installer afterwards picks an extracted installer by its
 * extension. Failures come back as text starting with invalid or unsupported, or as the system's
 * error text.
 */
#include "update/zip_extract.hpp"

#include <zip.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "platform/new_files.hpp"
#include "update/stage_folder.hpp"

namespace qm::update {

namespace {

std::string invalid(std::string_view detail) {
  return "invalid Zip archive: " + std::string(detail);
}
std::string unsupported(std::string_view detail) {
  return "unsupported Zip archive: " + std::string(detail);
}

struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

std::string error_text(zip_error_t* error) {
  return zip_error_strerror(error);
}

// libzip neither copies nor frees the buffer (last flag 0), so bytes must outlive the returned
// Archive; ZIP_CHECKCONS asks for extra consistency checks while opening.
std::expected<Archive, std::string> open_archive(std::span<const std::uint8_t> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    std::string text = invalid(error_text(&error));
    zip_error_fini(&error);
    return std::unexpected(std::move(text));
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) {
    // A failed open leaves the source with the caller, so it is freed here; after a successful
    // open the archive owns it.
    zip_source_free(source);
    std::string text = invalid(error_text(&error));
    zip_error_fini(&error);
    return std::unexpected(std::move(text));
  }
  zip_error_fini(&error);
  return Archive(archive);
}

// An entry made on Unix keeps its st_mode in the upper 16 bits of the external attributes; an
// entry whose attributes cannot be read is treated as not a link.
bool is_symlink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
  // The Unix file type bits of st_mode, written out: Windows headers have no S_IFLNK.
  constexpr zip_uint32_t kTypeMask = 0170000;
  constexpr zip_uint32_t kSymbolicLink = 0120000;
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & kTypeMask) == kSymbolicLink;
}

struct PlannedEntry {
  zip_uint64_t index;
  std::string name;
  bool directory;
};

// Reads the entry list and refuses the archive before anything is written.
std::expected<std::vector<PlannedEntry>, std::string> plan_entries(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::vector<PlannedEntry> plan;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      return std::unexpected(invalid(zip_strerror(archive)));
    const std::string name = st.name;
    if (auto reason = unsafe_entry_reason(name))
      return std::unexpected(invalid("entry `" + name + "` " + *reason));
    if (is_symlink(archive, index))
      return std::unexpected(unsupported("entry `" + name + "` is a symbolic link"));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      return std::unexpected(unsupported("entry `" + name + "` is encrypted"));
    // name is never empty here, since unsafe_entry_reason refuses empty names, so back() is valid;
    // a trailing slash or backslash marks a directory entry.
    const bool directory = name.back() == '/' || name.back() == '\\';
    plan.push_back({index, name, directory});
  }
  return plan;
}

// Backslashes become slashes so that a name like dir\app.exe splits into components on every
// platform, and relative_path drops any root that is left.
std::filesystem::path target_path(const std::filesystem::path& folder, std::string_view name) {
  std::string relative(name);
  std::ranges::replace(relative, '\\', '/');
  return folder / path_from_utf8(relative).relative_path();
}

std::expected<void, std::string> make_directories(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return std::unexpected(platform::io_error_from(ec).display());
  return {};
}

std::expected<void, std::string> extract_entry(zip_t* archive, const PlannedEntry& entry,
                                               const std::filesystem::path& path) {
  // Each file entry is read whole into memory in 64 KiB chunks and then written by write_new_file;
  // an entry that cannot be opened counts as unsupported, and a failed read counts as invalid.
  Entry file(zip_fopen_index(archive, entry.index, 0));
  if (!file) return std::unexpected(unsupported(zip_strerror(archive)));
  std::vector<std::uint8_t> content;
  std::array<std::uint8_t, 64 * 1024> chunk{};
  for (;;) {
    const zip_int64_t n = zip_fread(file.get(), chunk.data(), chunk.size());
    if (n < 0) return std::unexpected(invalid(zip_file_strerror(file.get())));
    if (n == 0) break;
    content.insert(content.end(), chunk.begin(), chunk.begin() + n);
  }
  return write_new_file(path, content);
}

}  // namespace

std::optional<std::string> unsafe_entry_reason(std::string_view name) {
  if (name.empty()) return "has an empty name";
  if (name.find('\0') != std::string_view::npos) return "has a NUL character in its name";
  if (name.front() == '/' || name.front() == '\\') return "has an absolute path";
  if (name.size() >= 2 && name[1] == ':') return "has a drive in its path";
  std::size_t start = 0;
  // Walks the parts between separators; start may reach name.size(), so the final part is checked
  // too. For "a/../b" the parts are a, .. and b, and the second is refused; for "a/.." the last
  // part is refused.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
    if (name.substr(start, end - start) == "..") return "leaves the extraction folder";
    start = end + 1;
  }
  return std::nullopt;
}

std::expected<void, std::string> extract_zip(std::span<const std::uint8_t> bytes,
                                             const std::filesystem::path& folder) {
  auto archive = open_archive(bytes);
  if (!archive) return std::unexpected(archive.error());
  auto plan = plan_entries(archive->get());
  if (!plan) return std::unexpected(plan.error());
  // No entry is a link and none climbs out, so every path below stays inside folder.
  for (const PlannedEntry& entry : *plan) {
    const auto path = target_path(folder, entry.name);
    if (entry.directory) {
      if (auto made = make_directories(path); !made) return made;
      continue;
    }
    // Parent folders are made for every file, so archives that list no directory entries still
    // extract; an entry failing midway leaves the earlier ones written.
    if (auto made = make_directories(path.parent_path()); !made) return made;
    if (auto written = extract_entry(archive->get(), entry, path); !written) return written;
  }
  return {};
}

std::expected<std::filesystem::path, std::string> find_top_level_installer(
    const std::filesystem::path& folder, std::span<const std::string_view> extensions) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    // An error from is_regular_file also sets ec, which ends the loop and is returned below
    // instead of being skipped.
    if (!it->is_regular_file(ec)) continue;
    const std::string extension = it->path().extension().string();
    if (extension.size() < 2) continue;
    // substr(1) drops the dot, so "setup.msi" is compared as "msi"; a bare "." extension was
    // skipped above.
    if (std::ranges::find(extensions, std::string_view(extension).substr(1)) != extensions.end())
      return it->path();
  }
  if (ec) return std::unexpected(platform::io_error_from(ec).display());
  return std::unexpected(std::string(kNoInstallerInArchive));
}

}  // namespace qm::update
