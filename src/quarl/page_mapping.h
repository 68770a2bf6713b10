#pragma once
// Anonymous mappings for large blocks. A block of one huge page or more is
// rounded up to whole huge pages and asks the kernel for them, so that
// filling megabytes costs a handful of page faults rather than one per 4 KiB.

#include <cstddef>

namespace quarl {

/// Blocks from this size on are worth a mapping of their own.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

/// The size a mapping for `bytes` is given: whole pages, or whole huge pages
/// from one huge page on. `bytes` must be at most SIZE_MAX - kHugePageBytes.
std::size_t mappingSize(std::size_t bytes);

/// A zeroed mapping of mappingSize(bytes), or nullptr when none can be had.
void* mapBlock(std::size_t bytes) noexcept;

/// Grows or shrinks a block from mapBlock(old_bytes), perhaps moving it;
/// nullptr when it cannot, the block then being as it was.
void* remapBlock(void* at, std::size_t old_bytes, std::size_t new_bytes) noexcept;

/// Returns a block from mapBlock(bytes) or remapBlock(..., bytes).
void unmapBlock(void* at, std::size_t bytes) noexcept;

}  // namespace quarl
