#include <windows.h>

#include <cstdio>
#include <vector>

#include "platform/item_revealer.hpp"
#include "platform/windows/safe_prefix.hpp"
#include "platform/windows/shell_execute_record.hpp"
#include "platform/windows/utf16.hpp"
#include "platform/windows/win32/shell_calls.hpp"

namespace qm::platform {

namespace {

using windows::ItemIdList;

// The HRESULT that carries ERROR_FILE_NOT_FOUND.
constexpr std::int32_t kFileNotFound = static_cast<std::int32_t>(0x80070002);

IoError not_an_item_id_list(std::string_view path) {
  return IoError{"Failed to convert path '" + std::string(path) + "' to ITEMIDLIST", std::nullopt};
}

// A failed fallback is told as a COM error: the system's message, then the HRESULT that
// carries the Win32 code, "(0x80070002)".
IoError as_hresult_error(const IoError& error) {
  const auto code = static_cast<DWORD>(error.os_code.value_or(0));
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(HRESULT_FROM_WIN32(code)));
  return IoError{error.message + " (" + hex + ")", std::nullopt};
}

class Win32Revealer : public ItemRevealer {
 public:
  std::expected<void, IoError> show_items(std::string_view folder,
                                          std::span<const std::string> items) override {
    windows::Win32ShellCalls calls;
    calls.co_initialize();
    std::vector<ItemIdList> lists;  // the folder's first, then the items'
    const auto free_all = [&] {
      for (const ItemIdList list : lists) calls.il_free(list);
    };
    const auto create = [&](std::string_view path) {
      const std::u16string wide = windows::to_utf16(path);
      const ItemIdList list =
          calls.il_create_from_path(std::u16string(windows::drop_safe_verbatim_prefix(wide)));
      if (list) lists.push_back(list);
      return list != nullptr;
    };
    if (!create(folder)) return std::unexpected(not_an_item_id_list(folder));
    for (const std::string& item : items) {
      if (!create(item)) {
        free_all();
        return std::unexpected(not_an_item_id_list(item));
      }
    }
    const std::int32_t result =
        calls.open_folder_and_select_items(lists.front(), std::span(lists).subspan(1), 0);
    free_all();
    if (result != kFileNotFound) return {};  // other failures are not the caller's to act on
    // No shell view for the folder: open the folder itself.
    windows::ShellExecuteRecord record = windows::default_handler_record(folder);
    if (!items.empty() && calls.is_directory(windows::to_utf16(items.front()))) {
      record = windows::explore_record(folder);
    }
    if (calls.shell_execute_ex(record)) return {};
    return std::unexpected(as_hresult_error(calls.last_error()));
  }
};

}  // namespace

ItemRevealer& native_revealer() {
  static Win32Revealer revealer;
  return revealer;
}

}  // namespace qm::platform
