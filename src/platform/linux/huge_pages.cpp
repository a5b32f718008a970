/*
 * Widens the range to whole system pages and advises the kernel to back it with transparent huge
 * pages.
 */
#include "platform/huge_pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace qm::platform {

void prefer_huge_pages(void* data, std::size_t size) {
  if (size == 0) return;
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = start & ~(page - 1);
  // With 4096-byte pages, data 0x1010 and size 0x2000 give first 0x1000 and end 0x4000, so three
  // pages are marked.
  const std::uintptr_t end = (start + size + page - 1) & ~(page - 1);
  madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace qm::platform
