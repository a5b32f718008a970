#pragma once
// Memory for one large block of bytes that grows while it is filled, such as an update
// installer held whole in memory. The block is a mapping of its own: growing it moves its pages
// instead of copying them, the old and new block are never both in memory, and it is backed by
// huge pages where the system has them, so filling a few hundred MiB costs a few hundred page
// faults instead of tens of thousands.
#include <cstddef>

namespace qm::platform {

// Give sizes in whole multiples of this, so huge pages fill the whole block.
inline constexpr std::size_t kLargeBlockUnit = std::size_t{2} << 20;

// Makes a block of new_size bytes (block null, old_size 0) or grows one, keeping its bytes.
// Null when the memory cannot be had; the old block is then unchanged.
void* grow_large_block(void* block, std::size_t old_size, std::size_t new_size);
void free_large_block(void* block, std::size_t size);

}  // namespace qm::platform
