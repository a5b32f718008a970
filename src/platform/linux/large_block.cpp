#include "platform/large_block.hpp"

#include <sys/mman.h>

namespace qm::platform {

void* grow_large_block(void* block, std::size_t old_size, std::size_t new_size) {
  if (block == nullptr) {
    void* made =
        mmap(nullptr, new_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (made == MAP_FAILED) return nullptr;
    // Advice only, kept by the mapping as it grows. Sizes in whole huge pages let the kernel
    // place the mapping on a huge-page boundary, and mremap then moves huge pages whole; the
    // heap's blocks (realloc) are not so aligned, and moving them split their huge pages.
    madvise(made, new_size, MADV_HUGEPAGE);
    return made;
  }
  void* moved = mremap(block, old_size, new_size, MREMAP_MAYMOVE);
  return moved == MAP_FAILED ? nullptr : moved;
}

void free_large_block(void* block, std::size_t size) {
  if (block != nullptr) munmap(block, size);
}

}  // namespace qm::platform
