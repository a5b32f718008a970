/*
 * Carries out the ShellCalls requests with Win32 calls, widening each u16string with to_wide
 * before it reaches a W function. co_initialize sets up COM once per thread for the shell's item
 * calls. Item ID lists pass through as ItemIdList values, and il_free releases them.
 * shell_execute_ex builds a SHELLEXECUTEINFOW from a ShellExecuteRecord and, on failure, stores a
 * Win32 code in last_error_, which last_error turns into an IoError. last_error reports only the
 * most recent failure, since each failure overwrites last_error_.
 */
#include "platform/windows/win32/shell_calls.hpp"

#include <windows.h>
// windows.h first: the shell headers rely on its types.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <utility>
#include <vector>

#include "platform/windows/win32/full_path.hpp"
#include "platform/windows/win32/system_error.hpp"
#include "platform/windows/win32/text.hpp"

namespace qm::platform::windows {

// info.cbSize is copied from the record's cb_size, so the two sizes must agree; a mismatch stops
// the build instead of making the call fail.
static_assert(sizeof(SHELLEXECUTEINFOW) == ShellExecuteRecord{}.cb_size);

namespace {

// An absent text becomes a null pointer, so ShellExecuteExW sees the field as unset rather than as
// an empty string.
const wchar_t* c_str_or_null(const std::optional<std::wstring>& text) {
  return text ? text->c_str() : nullptr;
}

std::optional<std::wstring> wide(const std::optional<std::u16string>& text) {
  if (!text) return std::nullopt;
  return to_wide(*text);
}

// The Win32 code behind an SE_ERR_ value of hInstApp.
std::uint32_t from_shell_error(INT_PTR code) {
  // Codes without a case of their own are returned as they are, while SE_ERR_DDEBUSY, for example,
  // becomes ERROR_DDE_FAIL.
  switch (code) {
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE:
      return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return ERROR_DDE_FAIL;
    case SE_ERR_SHARE:
      return ERROR_SHARING_VIOLATION;
    case SE_ERR_DLLNOTFOUND:
      return ERROR_DLL_NOT_FOUND;
    case 0:
      return ERROR_OUTOFMEMORY;  // "out of memory or resources"
    default:
      return static_cast<std::uint32_t>(code);  // the others share the Win32 numbers
  }
}

}  // namespace

// A missing or unopenable path gives false, just as a file does. FILE_FLAG_BACKUP_SEMANTICS is
// what lets CreateFileW open a directory at all. Access 0 asks for attributes only, and full
// sharing keeps other open handles from blocking the open.
bool Win32ShellCalls::is_directory(const std::u16string& path) {
  // Opening the file follows links, which the attributes of the path itself would not.
  const HANDLE file =
      CreateFileW(to_wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(file, &info) != 0;
  // The handle is closed before the attribute test, so it is released whether or not the query
  // worked.
  CloseHandle(file);
  return ok && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Any failure of get_full_path_name becomes nullopt, so its cause is not passed on.
std::optional<std::u16string> Win32ShellCalls::full_path_name(const std::u16string& path) {
  auto full = get_full_path_name(path);
  if (!full) return std::nullopt;
  return std::move(*full);
}

void Win32ShellCalls::co_initialize() {
  // The flag is thread_local because COM initialization belongs to the calling thread. It is set
  // before the call, so a failed CoInitialize is not retried on this thread.
  thread_local bool initialized = false;
  if (initialized) return;
  initialized = true;
  (void)CoInitialize(nullptr);
}

// The returned list belongs to the caller and goes back through il_free.
ItemIdList Win32ShellCalls::il_create_from_path(const std::u16string& path) {
  return ILCreateFromPathW(to_wide(path).c_str());
}

std::int32_t Win32ShellCalls::open_folder_and_select_items(ItemIdList folder,
                                                           std::span<const ItemIdList> items,
                                                           std::uint32_t flags) {
  // SHOpenFolderAndSelectItems takes a plain array of pointers, so the items are copied into one;
  // an empty span passes a count of 0.
  std::vector<LPCITEMIDLIST> lists;
  for (const ItemIdList item : items) lists.push_back(static_cast<LPCITEMIDLIST>(item));
  return SHOpenFolderAndSelectItems(static_cast<LPCITEMIDLIST>(folder),
                                    static_cast<UINT>(lists.size()), lists.data(), flags);
}

// ILFree takes a non-const pointer, hence the const_cast; the list must not be used after this
// call.
void Win32ShellCalls::il_free(ItemIdList list) {
  ILFree(const_cast<LPITEMIDLIST>(static_cast<LPCITEMIDLIST>(list)));
}

bool Win32ShellCalls::shell_execute_ex(const ShellExecuteRecord& record) {
  // The wide strings stay in these locals until ShellExecuteExW returns, because info only points
  // into them.
  const auto verb = wide(record.verb);
  const auto file = wide(record.file);
  const auto parameters = wide(record.parameters);
  const auto class_name = wide(record.class_name);
  SHELLEXECUTEINFOW info{};
  info.cbSize = record.cb_size;
  info.fMask = record.f_mask;
  info.lpVerb = c_str_or_null(verb);
  info.lpFile = c_str_or_null(file);
  info.lpParameters = c_str_or_null(parameters);
  info.nShow = record.show;
  info.lpClass = c_str_or_null(class_name);
  if (ShellExecuteExW(&info)) return true;
  // The last error is read at once, before any other call can change it.
  last_error_ = GetLastError();
  // The shell's own error box may reset the thread's last error (Wine does): hInstApp still
  // holds the failure, and a failure must never read as code 0.
  if (last_error_ == 0) last_error_ = from_shell_error(reinterpret_cast<INT_PTR>(info.hInstApp));
  return false;
}

// Formats the code kept by the last failed shell_execute_ex.
IoError Win32ShellCalls::last_error() {
  return io_error_from_code(last_error_);
}

}  // namespace qm::platform::windows
