#pragma once
// A download's names on disk: its final name, reserved by an exclusively created empty file
// until the bytes are in place, and the hidden partial file beside it that receives them.
// Nothing already in the folder is ever replaced or removed.
#include <sys/types.h>

#include <string>

namespace qm::shell::gtk {

struct DownloadFiles {
  std::string folder;
  std::string cleaned;  // the cleaned name that numbered names derive from
  unsigned number = 0;  // which of them final_name is
  std::string final_name;
  std::string partial_name;
  dev_t placeholder_dev = 0;  // the placeholder file, so only it is ever removed
  ino_t placeholder_ino = 0;

  DownloadFiles();
  ~DownloadFiles();  // the names are forgotten, not removed
  DownloadFiles(const DownloadFiles&) = delete;
  DownloadFiles& operator=(const DownloadFiles&) = delete;

  std::string final_path() const { return folder + "/" + final_name; }
  std::string partial_path() const { return folder + "/" + partial_name; }
};

// Makes the folder when missing and reserves the first free name "name", "name (1)", ..., with
// the hidden partial file's name beside it. Returns 0 or the errno of the failure.
int reserve_download_name(DownloadFiles& files);

// Moves the finished partial file onto the reserved name, or onto the next free one should
// the name have been taken meanwhile. False with errno set when it cannot.
bool move_download_into_place(DownloadFiles& files);

// Removes the partial file and the reservation (while it is still the empty placeholder).
void remove_download_leftovers(DownloadFiles& files);

// Removes the partial files and reservations of every download not yet in place. For ends that
// close no window (a page's exit, a signal): callable from any thread, any number of times.
void remove_unfinished_download_files();

}  // namespace qm::shell::gtk
