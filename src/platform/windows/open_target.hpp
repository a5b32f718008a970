#pragma once
// open_target on Windows, written against the Win32 calls it makes so that the order of the
// calls and what each one gets are plain, testable code. The Windows layer supplies the calls.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"
#include "platform/windows/shell_execute_record.hpp"

namespace qm::platform::windows {

using ItemIdList = const void*;  // PIDLIST_ABSOLUTE; null when creation failed

class ShellCalls {
 public:
  virtual ~ShellCalls() = default;
  // Whether path names an existing directory, links followed; a failed query answers false.
  virtual bool is_directory(const std::u16string& path) = 0;
  // GetFullPathNameW; nullopt when it fails.
  virtual std::optional<std::u16string> full_path_name(const std::u16string& path) = 0;
  virtual void co_initialize() = 0;  // CoInitialize(NULL), result ignored
  virtual ItemIdList il_create_from_path(const std::u16string& path) = 0;
  // SHOpenFolderAndSelectItems; returns the HRESULT.
  virtual std::int32_t open_folder_and_select_items(ItemIdList folder,
                                                    std::span<const ItemIdList> items,
                                                    std::uint32_t flags) = 0;
  virtual void il_free(ItemIdList list) = 0;
  virtual bool shell_execute_ex(const ShellExecuteRecord& record) = 0;
  // GetLastError, with the system's message for it.
  virtual IoError last_error() = 0;
};

std::expected<void, IoError> open_target(ShellCalls& calls, std::string_view target,
                                         std::optional<std::string_view> program);

}  // namespace qm::platform::windows
