#pragma once
// The private socket folders of shells that died without cleaning up ("quillmere-<pid>-XXXXXX"
// in the temporary folder, and the older "quillmere-XXXXXX"), removed at start-up.
#include <sys/types.h>
#include <optional>
#include <string>
#include <string_view>

namespace qm::shell::gtk {

// The folder name prefix for this process: "quillmere-<pid>-".
std::string socket_folder_prefix();

// The process a socket folder name belongs to: its pid for "quillmere-<pid>-XXXXXX", 0 for the
// older "quillmere-XXXXXX" that names none; nothing for a name that is not ours.
std::optional<pid_t> socket_folder_owner(std::string_view name);

// Removes, in temp, every socket folder of this user whose process is gone: the folder is a
// real folder owned by this user, holds nothing but its socket, and its pid names no running
// process (a folder without a pid: its socket refuses connections). Returns how many went.
int remove_leftover_socket_folders(const std::string& temp);

}  // namespace qm::shell::gtk
