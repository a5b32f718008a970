#pragma once
// Asking the system to back a large block of memory with huge pages before it is first written:
// filling a few hundred MiB then costs a few hundred page faults instead of tens of thousands.
#include <cstddef>

namespace qm::platform {

// Advice only: every page [data, data + size) touches is marked; nothing changes for the caller
// if the system declines. Whole pages and not only the 2 MiB-aligned middle, because marking
// part of a mapping splits it in two, and a mapping in two parts can no longer be moved by
// mremap, so realloc would fall back to copying the block.
void prefer_huge_pages(void* data, std::size_t size);

}  // namespace qm::platform
