#include "shell/gtk/download_files.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

#include "platform/random_text.hpp"
#include "shell/core/download_name.hpp"

namespace qm::shell::gtk {

namespace {

constexpr unsigned kMaxNumbered = 10000;

// Every download's names, so that an exit from another thread finds them. The window thread
// changes names only under this lock; the exit path reads them under it.
std::mutex g_mutex;
std::set<DownloadFiles*> g_files;

// Removes the reservation while it is still our empty placeholder; called under g_mutex.
void release_locked(DownloadFiles& f) {
  if (f.final_name.empty()) return;
  const std::string path = f.final_path();
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
      st.st_dev == f.placeholder_dev && st.st_ino == f.placeholder_ino) {
    unlink(path.c_str());
  }
  f.final_name.clear();
}

void remove_locked(DownloadFiles& f) {
  if (!f.partial_name.empty()) {
    const std::string partial = f.partial_path();
    unlink(partial.c_str());
    unlink((partial + ".wkdownload").c_str());
    f.partial_name.clear();
  }
  release_locked(f);
}

}  // namespace

DownloadFiles::DownloadFiles() {
  std::lock_guard lock(g_mutex);
  g_files.insert(this);
}

DownloadFiles::~DownloadFiles() {
  std::lock_guard lock(g_mutex);
  g_files.erase(this);
}

int reserve_download_name(DownloadFiles& f) {
  // The partial file's tag is drawn first, so that a failed draw leaves nothing behind.
  const auto tag = platform::random_alphanumeric(16);
  if (!tag) return tag.error().os_code.value_or(EIO);
  if (g_mkdir_with_parents(f.folder.c_str(), 0755) != 0) return errno;
  for (unsigned n = 0; n < kMaxNumbered; ++n) {
    std::string candidate = core::numbered_download_name(f.cleaned, n);
    int fd = open((f.folder + "/" + candidate).c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      struct stat st {};
      fstat(fd, &st);
      close(fd);
      std::lock_guard lock(g_mutex);
      f.final_name = candidate;
      f.number = n;
      f.placeholder_dev = st.st_dev;
      f.placeholder_ino = st.st_ino;
      f.partial_name = "." + candidate + "." + *tag + ".part";
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

bool move_download_into_place(DownloadFiles& f) {
  std::lock_guard lock(g_mutex);
  if (f.partial_name.empty()) {
    errno = ENOENT;  // removed by an exit meanwhile
    return false;
  }
  const std::string partial = f.partial_path();
  release_locked(f);
  for (unsigned n = f.number; n < kMaxNumbered; ++n) {
    std::string candidate = core::numbered_download_name(f.cleaned, n);
    if (renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, (f.folder + "/" + candidate).c_str(),
                  RENAME_NOREPLACE) == 0) {
      f.final_name = candidate;
      f.partial_name.clear();
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

void remove_download_leftovers(DownloadFiles& f) {
  std::lock_guard lock(g_mutex);
  remove_locked(f);
}

void remove_unfinished_download_files() {
  std::lock_guard lock(g_mutex);
  for (DownloadFiles* f : g_files) {
    if (!f->partial_name.empty()) remove_locked(*f);
  }
}

}  // namespace qm::shell::gtk
