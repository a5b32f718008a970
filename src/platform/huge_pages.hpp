#pragma once
// Asking the system to back a large block of memory with huge pages before it is first written:
// filling a few hundred MiB then costs a few hundred page faults instead of tens of thousands.
#include <cstddef>

namespace qm::platform {

// Advice only: the whole 2 MiB-aligned pages inside [data, data + size) are marked; nothing
// changes for the caller if the system declines.
void prefer_huge_pages(void* data, std::size_t size);

}  // namespace qm::platform
