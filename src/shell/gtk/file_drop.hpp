#pragma once
// Files dragged onto a window's webview from outside the shell are reported as native events
// (drag-enter, drag-over, drag-drop, drag-leave) instead of reaching the page, since the
// window's `dragDropEnabled` setting is on.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "shell/core/window_queries.hpp"

namespace qm::shell::gtk {

struct WindowEntry;

struct FileDrop {
  WindowEntry* window = nullptr;
  bool data_asked = false;  // the file list was asked for and has not arrived yet
  bool entered = false;     // drag-enter was reported
  bool dropping = false;    // dropped before the file list arrived
  std::vector<std::string> paths;
  core::PhysicalPosition position;
  guint leave_source = 0;

  ~FileDrop();
};

// Connects the webview's drag-and-drop signals; the entry's bus must be set.
void enable_file_drop(WindowEntry* w);

// The local files of a text/uri-list (other addresses are left out).
std::vector<std::string> file_paths_of_uris(const gchar* const* uris);

}  // namespace qm::shell::gtk
