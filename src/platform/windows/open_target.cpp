/*
 * Windows open_target. A named program gets the target through ShellExecuteEx; a target that is
 * not a directory goes to its default handler. A directory is first opened in Explorer through the
 * shell namespace, then through an explore record if that fails. Every Win32 call goes through
 * ShellCalls.
 */
#include "platform/windows/open_target.hpp"

#include "platform/system_opener.hpp"
#include "platform/windows/safe_prefix.hpp"
#include "platform/windows/utf16.hpp"

namespace qm::platform::windows {

namespace {

std::expected<void, IoError> shell_execute(ShellCalls& calls, const ShellExecuteRecord& record) {
  if (calls.shell_execute_ex(record)) return {};
  return std::unexpected(calls.last_error());
}

// Opens a folder in Explorer through the shell namespace; false on any failure.
bool open_folder_in_namespace(ShellCalls& calls, const std::u16string& path) {
  const auto full = calls.full_path_name(path);
  if (!full) return false;
  const std::u16string folder(drop_safe_verbatim_prefix(*full));
  calls.co_initialize();
  const ItemIdList list = calls.il_create_from_path(folder);
  if (!list) return false;
  const ItemIdList items[] = {list};
  // The folder is also passed as the one item, with flags 0; only an HRESULT of 0 counts as
  // opened.
  const bool opened = calls.open_folder_and_select_items(list, items, 0) == 0;
  // Freed whether or not the folder opened.
  calls.il_free(list);
  return opened;
}

}  // namespace

std::expected<void, IoError> open_target(ShellCalls& calls, std::string_view target,
                                         std::optional<std::string_view> program) {
  if (names_program(program)) return shell_execute(calls, program_record(*program, target));
  const std::u16string path = to_utf16(target);
  // A failed directory query answers false, so such a target goes to the default handler.
  if (!calls.is_directory(path)) return shell_execute(calls, default_handler_record(target));
  if (open_folder_in_namespace(calls, path)) return {};
  return shell_execute(calls, explore_record(target));
}

}  // namespace qm::platform::windows
