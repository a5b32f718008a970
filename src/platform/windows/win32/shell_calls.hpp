#pragma once
// The Win32 calls behind open_target and the reveal command.
#include "platform/windows/open_target.hpp"

namespace qm::platform::windows {

class Win32ShellCalls : public ShellCalls {
 public:
  bool is_directory(const std::u16string& path) override;
  std::optional<std::u16string> full_path_name(const std::u16string& path) override;
  // Once per thread; the apartment stays for the thread's life.
  void co_initialize() override;
  ItemIdList il_create_from_path(const std::u16string& path) override;
  std::int32_t open_folder_and_select_items(ItemIdList folder, std::span<const ItemIdList> items,
                                            std::uint32_t flags) override;
  void il_free(ItemIdList list) override;
  bool shell_execute_ex(const ShellExecuteRecord& record) override;
  // The error of the last failed shell_execute_ex.
  IoError last_error() override;

 private:
  std::uint32_t last_error_ = 0;
};

}  // namespace qm::platform::windows
